// Certificates for TLS tests, made once per test executable through OpenSSL's API in a
// temporary folder: a test CA, a server identity for 127.0.0.1 and localhost signed by it,
// and three identities a client must refuse (expired, for another name, signed by an unknown
// CA). Header-only.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/process_temporary_paths.h"

namespace tls_test {

// The first call to TestCertificates() generates the keys, signs the certificates in memory and
// writes them out as PEM files; later calls return the same set of paths. Each authority is made
// before the certificates it signs, because its subject name and key go into them. The OpenSSL
// objects are freed once the files exist, so callers work with paths alone. A failed key
// generation, extension or file opening throws std::runtime_error.
struct TLSIdentity {
    std::string certificateFile;
    std::string keyFile;
};

struct TLSTestCertificates {
    // The CA a client is told to trust.
    std::string caFile;
    TLSIdentity server;
    TLSIdentity expired;
    TLSIdentity wrongName;
    TLSIdentity unknownCA;
};

namespace detail {

// The caller owns the returned key and releases it with EVP_PKEY_free.
inline EVP_PKEY* NewTestKey()
{
    EVP_PKEY* pKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!pKey)
        throw std::runtime_error("no test key");
    return pKey;
}

inline void AddTestExtension(X509* pCert, X509* pIssuer, int nid, const char* pszValue)
{
    X509V3_CTX context;
    // No configuration database is attached, so the value text must be complete in itself and
    // cannot refer to a configuration section.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, pIssuer, pCert, nullptr, nullptr, 0);
    X509_EXTENSION* pExtension = X509V3_EXT_conf_nid(nullptr, &context, nid, pszValue);
    if (!pExtension)
        throw std::runtime_error("bad test extension");
    // Position -1 appends. The certificate takes a copy, so the extension made here is still ours
    // to free.
    X509_add_ext(pCert, pExtension, -1);
    X509_EXTENSION_free(pExtension);
}

// A certificate for the key, signed by the issuer (itself when null), valid from and until
// the given number of days from now.
inline X509* NewTestCertificate(EVP_PKEY* pKey, const char* pszCommonName, const char* pszNames, X509* pIssuer,
                                EVP_PKEY* pIssuerKey, long lFromDays, long lUntilDays, bool bCA)
{
    // Shared by all calls, so certificates of the same issuer never carry the same serial number.
    static long serial = 1;
    X509* pCert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(pCert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(pCert), serial++);
    // Days become seconds, and negative ones lie in the past: -1 gives -86400, a start one day
    // ago.
    X509_gmtime_adj(X509_getm_notBefore(pCert), lFromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(pCert), lUntilDays * 86400);
    X509_set_pubkey(pCert, pKey);
    X509_NAME* pName = X509_get_subject_name(pCert);
    X509_NAME_add_entry_by_txt(pName, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(pszCommonName), -1,
                               -1, 0);
    // The issuer name is copied, so for a self-signed certificate the common name must already be
    // in place.
    X509_set_issuer_name(pCert, pIssuer ? X509_get_subject_name(pIssuer) : pName);
    X509* pSigner = pIssuer ? pIssuer : pCert;
    AddTestExtension(pCert, pSigner, NID_basic_constraints, bCA ? "critical,CA:TRUE" : "CA:FALSE");
    if (bCA)
        AddTestExtension(pCert, pSigner, NID_key_usage, "critical,keyCertSign,cRLSign");
    if (pszNames)
        AddTestExtension(pCert, pSigner, NID_subject_alt_name, pszNames);
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(pCert, pIssuerKey ? pIssuerKey : pKey, EVP_sha256());
    return pCert;
}

// Either pointer may be null to leave that part out. The key is written without a cipher, so
// reading it needs no passphrase.
inline void WriteTestPEM(const std::string& file, X509* pCert, EVP_PKEY* pKey)
{
    FILE* pFile = std::fopen(file.c_str(), "w");
    if (!pFile)
        throw std::runtime_error("cannot write " + file);
    if (pCert)
        PEM_write_X509(pFile, pCert);
    if (pKey)
        PEM_write_PrivateKey(pFile, pKey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(pFile);
}

inline TLSIdentity WriteTestIdentity(const std::filesystem::path& folder, const std::string& name, X509* pCert,
                                     EVP_PKEY* pKey)
{
    TLSIdentity identity{(folder / (name + ".crt")).string(), (folder / (name + ".key")).string()};
    WriteTestPEM(identity.certificateFile, pCert, nullptr);
    WriteTestPEM(identity.keyFile, nullptr, pKey);
    return identity;
}

inline TLSTestCertificates MakeTestCertificates()
{
    const auto folder = processTemporaryFolder("mirovo-tls-test");
    TLSTestCertificates made;
    // The address needs its own IP entry, since clients do not match an address against DNS names.
    const char* pszNames = "IP:127.0.0.1,DNS:localhost";
    EVP_PKEY* pCAKey = NewTestKey();
    X509* pCA = NewTestCertificate(pCAKey, "Mirovo Test CA", nullptr, nullptr, nullptr, -1, 30, true);
    made.caFile = (folder / "ca.crt").string();
    WriteTestPEM(made.caFile, pCA, nullptr);
    EVP_PKEY* pOtherCAKey = NewTestKey();
    X509* pOtherCA = NewTestCertificate(pOtherCAKey, "Unknown CA", nullptr, nullptr, nullptr, -1, 30, true);

    // All four server certificates share this key, so a refused identity differs from the good one
    // only in its dates, names or signer.
    EVP_PKEY* pKey = NewTestKey();
    X509* pServer = NewTestCertificate(pKey, "localhost", pszNames, pCA, pCAKey, -1, 30, false);
    // Valid from three days ago until yesterday, with the right names and CA, so only the dates
    // are wrong.
    X509* pExpired = NewTestCertificate(pKey, "localhost", pszNames, pCA, pCAKey, -3, -1, false);
    X509* pWrongName = NewTestCertificate(pKey, "other.test", "DNS:other.test", pCA, pCAKey, -1, 30, false);
    // Its issuer is never written to a file, and caFile holds only the first CA.
    X509* pUnknown = NewTestCertificate(pKey, "localhost", pszNames, pOtherCA, pOtherCAKey, -1, 30, false);
    made.server = WriteTestIdentity(folder, "server", pServer, pKey);
    made.expired = WriteTestIdentity(folder, "expired", pExpired, pKey);
    made.wrongName = WriteTestIdentity(folder, "wrong-name", pWrongName, pKey);
    made.unknownCA = WriteTestIdentity(folder, "unknown-ca", pUnknown, pKey);
    for (X509* pCert : {pCA, pOtherCA, pServer, pExpired, pWrongName, pUnknown})
        X509_free(pCert);
    for (EVP_PKEY* pEachKey : {pCAKey, pOtherCAKey, pKey})
        EVP_PKEY_free(pEachKey);
    return made;
}

}  // namespace detail

inline const TLSTestCertificates& TestCertificates()
{
    // Initialisation of a local static is thread-safe; if making the certificates throws, the next
    // call tries again.
    static const TLSTestCertificates certificates = detail::MakeTestCertificates();
    return certificates;
}

}  // namespace tls_test
