// The status strip against recording sites: where it is placed, which site calls each change
// of text makes, in order, and what Create and Destroy hold and let go of.
#include "framework/site/platform/site_status_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/qz_guids.h"

namespace {

// A site that writes every call the strip makes into a shared log ("parent ..." or
// "child ..."); the parent makes the child.
class StatusRecordingSite final : public IQZSite, public IQZSite2 {
public:
    // The log is shared by reference, so calls on parent and child land in one list and their
    // relative order can be checked.
    StatusRecordingSite(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log)
    {
        ++live;
    }
    virtual ~StatusRecordingSite() { --live; }

    // Counts the recording sites that exist, on the heap or the stack, so a test can tell that a
    // site was really destroyed and not just released.
    static inline int live = 0;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Both faces lead to the same object, so calls the strip makes through IQZSite2 appear in
        // the same log as those through IQZSite.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSite), QZ_QI_ENTRY(IQZSite), QZ_QI_ENTRY(IQZSite2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT AttachUser(IQZSiteUser* pUser) override
    {
        // Logged before the refusal, so a refused attachment leaves a line too.
        Log("AttachUser");
        if (refuseUser)
            return QZR_FAIL;
        // The user is kept without a reference. AttachSite makes the strip hold this site, and if
        // it refuses, its answer goes back to the caller.
        user = pUser;
        return pUser->AttachSite(this);
    }
    QZRESULT DetachUser() override
    {
        Log("DetachUser");
        // The member is cleared before DetachSite, because that call drops the strip's reference
        // to this site and nothing here should be touched afterwards. With no user attached the
        // answer is QZR_UNEXPECTED.
        IQZSiteUser* was = user;
        user = nullptr;
        return was ? was->DetachSite() : QZR_UNEXPECTED;
    }
    QZRESULT GetUser(IQZSiteUser*& pUser) override
    {
        pUser = user;
        return QZR_OK;
    }
    QZRESULT CreateChild(IQZSite*& pChild) override
    {
        Log("CreateChild");
        if (refuseChild)
            return QZR_FAIL;
        // The child starts with two references, AttachSite adds a third for the strip, and Create
        // drops the caller's. That leaves the two that the ownership test expects.
        child = new StatusRecordingSite("child", m_log);
        child->refuseUser = childRefusesUser;
        child->AddRef();  // the parent's
        child->AddRef();  // the caller's
        pChild = child;
        return QZR_OK;
    }
    QZRESULT DestroyChild(IQZSite* pChild) override
    {
        Log("DestroyChild");
        if (pChild != child)
            return QZR_FAIL;
        child->Release();
        return QZR_OK;
    }
    QZRESULT AttachWatcher(IQZSiteWatcher*) override { return QZR_NOTIMPL; }
    QZRESULT DetachWatcher() override { return QZR_NOTIMPL; }
    QZRESULT SetPosition(QZxPoint position) override
    {
        Log("SetPosition " + std::to_string(position.x) + "," + std::to_string(position.y));
        return QZR_OK;
    }
    QZRESULT GetPosition(QZxPoint& position) override
    {
        // A position other than zero shows that the parent's own place is not added to the
        // strip's: for a parent 100 high the strip belongs at 0,79, not at 5,86.
        position = {5, 7};
        return positionAnswer;
    }
    QZRESULT SetSize(QZxSize value) override
    {
        Log("SetSize " + std::to_string(value.cx) + "x" + std::to_string(value.cy));
        return QZR_OK;
    }
    QZRESULT GetSize(QZxSize& value) override
    {
        value = size;
        return QZR_OK;
    }
    QZRESULT DamageRect(QZxRect) override { return QZR_OK; }
    QZRESULT DamageRegion(QZxRegion*) override { return QZR_OK; }
    QZRESULT ForceRedraw() override
    {
        Log("ForceRedraw");
        return QZR_OK;
    }

    QZRESULT UpdateSiteWindow(QZxWindow*) override { return QZR_NOTIMPL; }
    QZRESULT ShowSite(bool bShow) override
    {
        Log(bShow ? "ShowSite 1" : "ShowSite 0");
        return QZR_OK;
    }
    bool IsSiteVisible() override { return true; }
    QZRESULT SetZOrder(int32_t) override { return QZR_OK; }
    QZRESULT GetZOrder(int32_t& lZOrder) override
    {
        lZOrder = 0;
        return QZR_OK;
    }
    QZRESULT MoveSiteToTop() override
    {
        Log("MoveSiteToTop");
        return QZR_OK;
    }
    QZRESULT GetVideoSurface(IQZVideoSurface*& pSurface) override
    {
        pSurface = nullptr;
        return QZR_FAIL;
    }
    uint32_t GetNumberOfChildSites() override { return child ? 1 : 0; }
    QZRESULT AddPassiveSiteWatcher(IQZPassiveSiteWatcher*) override { return QZR_NOTIMPL; }
    QZRESULT RemovePassiveSiteWatcher(IQZPassiveSiteWatcher*) override { return QZR_NOTIMPL; }
    QZRESULT SetCursor(void*, void*&) override { return QZR_NOTIMPL; }

    // The references held on the site, not counting one taken to ask.
    int32_t Held()
    {
        // Release returns the count that is left, which is the count before this AddRef. The site
        // must already be held by someone, or this Release would destroy it.
        AddRef();
        return static_cast<int32_t>(Release());
    }

    QZxSize size{100, 100};
    QZRESULT positionAnswer = QZR_OK;
    bool refuseChild = false;
    bool refuseUser = false;
    // Set on the parent and copied to the child when it is made, because the child does not exist
    // yet when a test chooses the refusal.
    bool childRefusesUser = false;
    IQZSiteUser* user = nullptr;
    StatusRecordingSite* child = nullptr;

private:
    // Each line is the site's name, a space and the call, as in "child ShowSite 1". The expected
    // logs depend on this exact form.
    void Log(const std::string& line) { m_log.push_back(m_name + " " + line); }

    std::string m_name;
    std::vector<std::string>& m_log;
};

using Log = std::vector<std::string>;

// Gives each test a parent and a strip with one reference each. The teardown checks then apply to
// every test: whatever a test does, it must leave no site alive and no extra reference behind.
class SiteStatusText : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = new StatusRecordingSite("parent", log);
        parent->AddRef();
        status = new CQZSiteStatusText;
        status->AddRef();
    }
    void TearDown() override
    {
        // The strip goes first, because its destructor calls Destroy and so drops any reference it
        // still has on the parent. Only then can the parent's count reach zero.
        EXPECT_EQ(status->Release(), 0u);
        EXPECT_EQ(parent->Release(), 0u);
        EXPECT_EQ(StatusRecordingSite::live, 0);
    }
    // Log lines from here on.
    Log Since(size_t from) const { return Log(log.begin() + static_cast<std::ptrdiff_t>(from), log.end()); }

    // The sites keep a reference to this list, so it has to outlive them. TearDown releases them
    // while the fixture's members still exist.
    Log log;
    StatusRecordingSite* parent = nullptr;
    CQZSiteStatusText* status = nullptr;
};

TEST_F(SiteStatusText, TheStripRunsAlongTheBottomTwentyOnePixelsOrTheWholeOfALowParent)
{
    ASSERT_EQ(status->Create(parent), QZR_OK);
    // With no text yet, the strip is hidden before it is placed. Both placement calls come last.
    EXPECT_EQ(log, (Log{"parent CreateChild", "child AttachUser", "child ShowSite 0", "child SetPosition 0,79",
                        "child SetSize 100x21"}));
    struct Case {
        QZxSize parentSize;
        int32_t y, height;
    };
    // The heights sit around the limit of 21. At 22 the strip starts at 22 - 21 = 1; at 21 it
    // starts at 0 and fills the parent; at 10 it shrinks to 10. An empty parent still gets both
    // calls, with zeros.
    const Case cases[] = {{{100, 100}, 79, 21}, {{64, 22}, 1, 21}, {{64, 21}, 0, 21}, {{30, 10}, 0, 10}, {{0, 0}, 0, 0}};
    for (const Case& c : cases) {
        parent->size = c.parentSize;
        const size_t from = log.size();
        EXPECT_EQ(status->ParentChangedSize(), QZR_OK);
        EXPECT_EQ(status->StripRect().x, 0);
        EXPECT_EQ(status->StripRect().y, c.y) << c.parentSize.cy;
        EXPECT_EQ(status->StripRect().width, c.parentSize.cx);
        EXPECT_EQ(status->StripRect().height, c.height) << c.parentSize.cy;
        EXPECT_EQ(Since(from), (Log{"child SetPosition 0," + std::to_string(c.y),
                                    "child SetSize " + std::to_string(c.parentSize.cx) + "x" + std::to_string(c.height)}));
    }
    // A parent that cannot tell its position leaves the strip where it was.
    parent->positionAnswer = QZR_FAIL;
    // The last case left the parent at 0 by 0. With a new size that GetSize reports correctly, the
    // failing position is the only reason for the strip not to move.
    parent->size = {100, 100};
    const size_t from = log.size();
    EXPECT_EQ(status->UpdatePosition(), QZR_OK);
    EXPECT_TRUE(Since(from).empty());
    status->Destroy();
}

TEST_F(SiteStatusText, TextChangesShowRaiseRedrawAndHideTheStripAsTheyChange)
{
    ASSERT_EQ(status->Create(parent), QZR_OK);
    struct Step {
        const char* text;
        Log calls;
    };
    // The steps run on one strip, each starting from the text the previous one left, so their
    // order matters. "Buffering 50%" follows another non-empty text and only redraws, while ""
    // after null is no change and makes no call.
    const Step steps[] = {
        {"", {}},
        {nullptr, {}},
        {"Buffering", {"child ForceRedraw", "child MoveSiteToTop", "child ShowSite 1"}},
        {"Buffering", {}},
        {"Buffering 50%", {"child ForceRedraw"}},
        {nullptr, {"child ShowSite 0"}},
        {"", {}},
        {"Connecting", {"child ForceRedraw", "child MoveSiteToTop", "child ShowSite 1"}},
        {"", {"child ShowSite 0"}},
    };
    for (const Step& step : steps) {
        const size_t from = log.size();
        status->SetStatusText(step.text);
        EXPECT_EQ(Since(from), step.calls) << (step.text ? step.text : "(null)");
        // A null text is stored as the empty string, so both are expected to read back the same.
        EXPECT_EQ(status->Text(), step.text ? step.text : "");
    }
    status->Destroy();
}

TEST_F(SiteStatusText, ATextSetBeforeTheStripIsMadeShowsItAtCreation)
{
    // Without a child site the text is kept and no site is called.
    status->SetStatusText("Connecting");
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(status->Create(parent), QZR_OK);
    // The third call, after CreateChild and AttachUser. It carries 1 because the stored text is
    // already non-empty when Create looks at it.
    EXPECT_EQ(log[2], "child ShowSite 1");
    status->Destroy();
}

TEST_F(SiteStatusText, CreateAndDestroyHoldAndLetGoOfTheSitesOnce)
{
    // Measured rather than assumed, so the checks state only what Create adds and Destroy takes
    // away.
    const int32_t heldBefore = parent->Held();
    ASSERT_EQ(status->Create(parent), QZR_OK);
    EXPECT_EQ(status->ParentSite(), parent);
    EXPECT_EQ(parent->Held(), heldBefore + 1);
    // The parent's reference and the strip's.
    EXPECT_EQ(parent->child->Held(), 2);

    // A second site cannot be attached; the first stays.
    StatusRecordingSite other("other", log);
    // This site lives on the stack, so the reference keeps its count above zero and no balanced
    // AddRef and Release can try to delete it.
    other.AddRef();
    EXPECT_EQ(status->AttachSite(&other), QZR_FAIL);
    EXPECT_EQ(status->ChildSite(), parent->child);
    EXPECT_EQ(status->HandleEvent(nullptr), QZR_OK);
    EXPECT_FALSE(status->NeedsWindowedSites());
    IUnknown* unknown = nullptr;
    // A refused interface leaves the caller's pointer untouched, so the null checked next is the
    // one set above.
    EXPECT_EQ(status->QueryInterface(IID_IQZSite, reinterpret_cast<void**>(&unknown)), QZR_FAIL);
    EXPECT_EQ(unknown, nullptr);

    const size_t from = log.size();
    status->Destroy();
    // The parent lets go of the child before the user is detached. The child can still log the
    // second call because Destroy holds it meanwhile.
    EXPECT_EQ(Since(from), (Log{"parent DestroyChild", "child DetachUser"}));
    EXPECT_EQ(status->ChildSite(), nullptr);
    EXPECT_EQ(status->ParentSite(), nullptr);
    EXPECT_EQ(parent->Held(), heldBefore);
    // The child is gone: the parent and the other site are left.
    EXPECT_EQ(StatusRecordingSite::live, 2);
    status->Destroy();
    EXPECT_EQ(log.size(), from + 2);
    // Destroy already cleared the child through DetachSite, so there is nothing left to detach.
    EXPECT_EQ(status->DetachSite(), QZR_FAIL);
    // Text without a strip is kept, and calls no site.
    status->SetStatusText("Later");
    EXPECT_EQ(log.size(), from + 2);
}

TEST_F(SiteStatusText, ACreateThatFailsHoldsNothing)
{
    const int32_t heldBefore = parent->Held();
    // The refusal comes before any child exists, so only the early reference on the parent has to
    // be undone.
    parent->refuseChild = true;
    EXPECT_EQ(status->Create(parent), QZR_FAIL);
    EXPECT_EQ(parent->Held(), heldBefore);
    EXPECT_EQ(status->ParentSite(), nullptr);

    // The child refuses the user: the parent keeps its child, the strip holds neither.
    parent->refuseChild = false;
    parent->childRefusesUser = true;
    // The same strip is used again, which shows that a failed Create leaves it able to try
    // another.
    EXPECT_EQ(status->Create(parent), QZR_FAIL);
    EXPECT_EQ(parent->Held(), heldBefore);
    EXPECT_EQ(status->ParentSite(), nullptr);
    EXPECT_EQ(status->ChildSite(), nullptr);
    ASSERT_NE(parent->child, nullptr);
    // Create released the caller's reference and the strip never took one, so only the parent's is
    // left.
    EXPECT_EQ(parent->child->Held(), 1);
    // The strip never held this child and its Destroy would not reach it, so the test removes it
    // by hand. Otherwise the teardown would still find a live site.
    EXPECT_EQ(parent->DestroyChild(parent->child), QZR_OK);
    EXPECT_EQ(StatusRecordingSite::live, 1);
}

}  // namespace
