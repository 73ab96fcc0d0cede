/*
 * Checks how the credentials cache stores, finds, replaces and removes name and password texts by
 * realm and origin. Store() builds a property set and hands it to the cache; Fill() sends in a set
 * with only realm and origin and reads back what the cache added, so a test can compare one
 * "user:password" text. The fixture makes a new context and cache for each test, so no entry
 * carries over to the next.
 */
#include "framework/runtime/credentials_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"

namespace {

class CredentialsCacheTest : public ::testing::Test {
protected:
    CredentialsCacheTest()
    {
        // The fixture holds one reference on each object; the destructor gives back the cache's
        // first, because the cache was built on the context.
        m_pContext->AddRef();
        m_pCache->AddRef();
    }
    ~CredentialsCacheTest() override
    {
        m_pCache->Release();
        m_pContext->Release();
    }

    // A set of the given texts; a null value leaves the property out.
    IQZValues* Set(const char* realm, const char* user, const char* password, const char* origin = nullptr)
    {
        IQZValues* pValues = nullptr;
        EXPECT_EQ(CreateValuesCCF(pValues, m_pContext), QZR_OK);
        // A null text stays out of the set rather than becoming an empty one, so a test can leave
        // out the password to ask for removal.
        const std::pair<const char*, const char*> texts[] = {
            {"Realm", realm}, {"Username", user}, {"Password", password}, {"Origin", origin}};
        for (const auto& [name, value] : texts)
            if (value)
                SetCStringPropertyCCF(pValues, name, value, m_pContext);
        return pValues;
    }

    void Store(const char* realm, const char* user, const char* password, const char* origin = nullptr)
    {
        IQZValues* pValues = Set(realm, user, password, origin);
        EXPECT_EQ(m_pCache->SetCredentials(pValues), QZR_OK);
        pValues->Release();
    }

    static std::string Text(IQZValues* pValues, const char* name)
    {
        IQZBuffer* pBuffer = nullptr;
        if (QZ_FAILED(pValues->GetPropertyCString(name, pBuffer)))
            return "<none>";
        uint8_t* pData = nullptr;
        uint32_t ulLength = 0;
        pBuffer->Get(pData, ulLength);
        // The text is read up to its terminating zero, so the length, which counts that zero, is
        // not needed.
        std::string text(reinterpret_cast<const char*>(pData));
        pBuffer->Release();
        return text;
    }

    // The result of filling a set of realm and origin, and the "user:password" it received.
    std::pair<QZRESULT, std::string> Fill(const char* realm, const char* origin = nullptr)
    {
        IQZValues* pValues = Set(realm, nullptr, nullptr, origin);
        const QZRESULT res = m_pCache->FillCredentials(pValues);
        std::string out = Text(pValues, "Username") + ":" + Text(pValues, "Password");
        pValues->Release();
        return {res, out};
    }

    IQZBuffer* Realm(const char* text)
    {
        IQZBuffer* pBuffer = nullptr;
        EXPECT_EQ(CreateStringBufferCCF(pBuffer, text, m_pContext), QZR_OK);
        return pBuffer;
    }

    // Declared before the cache, since members are initialised in declaration order and the cache
    // is given this pointer.
    CQZMiniCCF* m_pContext = new CQZMiniCCF;
    CQZCredentialsCache* m_pCache = new CQZCredentialsCache(m_pContext);
};

TEST_F(CredentialsCacheTest, StoringAgainReplacesAndMissingPasswordRemoves)
{
    Store("media", "ann", "one");
    Store("media", "bob", "two");
    EXPECT_EQ(Fill("media"), std::make_pair(QZR_OK, std::string("bob:two")));

    // Storing a set without a password deletes the realm's entry, so a fill then fails just as for
    // a realm that was never stored.
    Store("media", "carl", nullptr);
    IQZBuffer* pRealm = Realm("media");
    EXPECT_TRUE(m_pCache->IsEmpty(pRealm));
    pRealm->Release();
    EXPECT_EQ(Fill("media"), std::make_pair(QZR_FAIL, std::string("<none>:<none>")));
    EXPECT_EQ(Fill("never"), std::make_pair(QZR_FAIL, std::string("<none>:<none>")));
}

TEST_F(CredentialsCacheTest, DefaultEntryWithoutRealm)
{
    // Without a realm a fill succeeds even when nothing is stored and adds no texts, whereas an
    // unknown named realm fails.
    EXPECT_EQ(Fill(nullptr), std::make_pair(QZR_OK, std::string("<none>:<none>")));
    Store(nullptr, "ann", "pw");
    EXPECT_FALSE(m_pCache->IsEmpty(nullptr));
    EXPECT_EQ(Fill(nullptr), std::make_pair(QZR_OK, std::string("ann:pw")));
    // The entry without a realm is kept under this name, so asking for it as a realm finds the
    // same texts.
    EXPECT_EQ(Fill("defaultCredentialEntry").second, "ann:pw");
    EXPECT_EQ(m_pCache->Empty(nullptr), QZR_OK);
    EXPECT_TRUE(m_pCache->IsEmpty(nullptr));
    EXPECT_EQ(m_pCache->SetCredentials(nullptr), QZR_OK);
    IQZValues* pNull = nullptr;
    EXPECT_EQ(m_pCache->FillCredentials(pNull), QZR_FAIL);
}

TEST_F(CredentialsCacheTest, EntriesAreKeptPerOrigin)
{
    // Scheme and host come out in lower case and the port is part of the text, so a difference in
    // case still leads to one entry while another port leads to a different one.
    const CQZString mine = QZCredentialsOrigin("HTTP", "Media.Example", 80);
    EXPECT_STREQ(mine, "http://media.example:80");
    const CQZString other = QZCredentialsOrigin("http", "evil.example", 80);
    const CQZString otherPort = QZCredentialsOrigin("http", "media.example", 8080);

    Store("media", "ann", "secret", mine);
    EXPECT_EQ(Fill("media", mine), std::make_pair(QZR_OK, std::string("ann:secret")));
    EXPECT_EQ(Fill("media", other).first, QZR_FAIL);
    EXPECT_EQ(Fill("media", otherPort).first, QZR_FAIL);
    EXPECT_EQ(Fill("media").first, QZR_FAIL) << "a set without an origin matches only entries without one";

    Store("media", "plain", "pw");
    EXPECT_EQ(Fill("media").second, "plain:pw");
    EXPECT_EQ(Fill("media", mine).second, "ann:secret");
    // An origin cannot be forged by moving text between origin and realm.
    EXPECT_EQ(Fill(":80media", "http://media.example").first, QZR_FAIL);

    // Removal goes by realm and origin together, so the entry of the same realm without an origin
    // stays.
    Store("media", "ann", nullptr, mine);
    EXPECT_EQ(Fill("media", mine).first, QZR_FAIL);
    EXPECT_EQ(Fill("media").second, "plain:pw");
}

TEST_F(CredentialsCacheTest, FilledTextsAreCachedCopies)
{
    IQZValues* pValues = Set("r", "ann", "pw");
    m_pCache->SetCredentials(pValues);
    // Changing the caller's set after storing must not reach the cached entry.
    SetCStringPropertyCCF(pValues, "Username", "changed", m_pContext);
    pValues->Release();
    EXPECT_EQ(Fill("r").second, "ann:pw");
    m_pCache->Close();
    EXPECT_TRUE(m_pCache->IsEmpty(nullptr));
}

} // namespace
