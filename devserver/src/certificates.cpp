/*
 * Keeps a certificate authority and one server certificate in the state folder, and replaces them
 * only when the stored ones no longer serve. EnsureCertificates reads and tests the CA pair, then
 * the server pair, and builds a replacement with NewKey, NewCert and AddExtension before signing
 * and writing it. The CA comes first because the server certificate is both checked against and
 * signed with the CA key. A stored file that can't be read or parsed turns into a null pointer and
 * so leads to a new pair, while the failures passed to Fail end in an exception.
 */
#include "certificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <stdexcept>

#include "crypto.h"
#include "state_dir.h"

namespace corvanta::devserver {
namespace {

// Turns an OpenSSL free function into a stateless unique_ptr deleter, so an exception from Fail
// still releases what was built up to then.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;

constexpr long kDay = 24 * 60 * 60;
constexpr long kCaLifetime = 3650 * kDay;
// Under the 398-day ceiling that strict TLS clients put on leaf certificates.
constexpr long kServerLifetime = 397 * kDay;
// Remaining life at which a certificate is replaced: one with 20 days left is made again, one with
// 40 days left is kept.
constexpr long kRenewBefore = 30 * kDay;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

PkeyPtr NewKey() {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) Fail("P-256 key generation failed");
  return key;
}

// No cipher is passed, so the PEM text holds the key unencrypted and the 0600 mode given at the
// write is what limits who can read it.
std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    Fail("cannot encode a private key");
  }
  char* data = nullptr;
  // data points into the BIO's own buffer, so the string has to copy the bytes before bio is
  // destroyed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string CertPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) Fail("cannot encode a certificate");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Gives null both for a file without content to read and for text that isn't a PEM key; the caller
// treats the two alike and makes a new key.
PkeyPtr ReadKey(const std::filesystem::path& file) {
  const auto text = ReadWholeFile(file);
  if (!text) return nullptr;
  // The BIO reads straight from text without copying it, so text must outlive bio.
  BioPtr bio(BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
  return PkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

X509Ptr ReadCert(const std::filesystem::path& file) {
  const auto text = ReadWholeFile(file);
  if (!text) return nullptr;
  BioPtr bio(BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
  return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// Builds one extension from OpenSSL's config syntax, where a "critical," prefix marks it critical.
// The certificate needs its public key beforehand, because the value "hash" is computed from that
// key. The issuer is the source for an authority key identifier; the self-signed CA passes itself.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) Fail("bad certificate extension " + value);
  // X509_add_ext stores a copy, so ext is freed here in either case, before the check that may
  // throw.
  const int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (ok != 1) Fail("cannot add certificate extension " + value);
}

// The result has no issuer, extensions or signature yet. The caller adds them in that order, with
// the signature last.
X509Ptr NewCert(EVP_PKEY* key, const std::string& common_name, long lifetime) {
  X509Ptr cert(X509_new());
  if (!cert) Fail("out of memory");
  X509_set_version(cert.get(), X509_VERSION_3);
  // Random serials: a re-made CA must never repeat a serial a client cached.
  const std::string serial = RandomBytes(16);
  BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.data()), 16, nullptr);
  BN_clear_bit(bn, 127);  // keep it positive
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Backdated an hour so a client whose clock lags a little still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // Counted from now and not from the backdated start, so a server certificate spans 397 days and
  // one hour, still below 398 days.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), lifetime);
  X509_set_pubkey(cert.get(), key);
  // This pointer belongs to the certificate: the entries below edit its subject in place, and
  // there is nothing to free.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Corvanta development"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  return cert;
}

bool ExpiresWithin(X509* cert, long seconds) {
  std::time_t limit = std::time(nullptr) + seconds;
  // X509_cmp_time gives -1 when the expiry is at or before the limit, 1 when it is later and 0 on
  // error, so a date that can't be read counts as expiring.
  return X509_cmp_time(X509_get0_notAfter(cert), &limit) <= 0;
}

std::string SanText(const ServerNames& names) {
  std::string text;
  for (const auto& dns : names.dns) text += (text.empty() ? "" : ",") + std::string("DNS:") + dns;
  for (const auto& ip : names.ips) text += (text.empty() ? "" : ",") + std::string("IP:") + ip;
  return text;
}

// Lists the DNS and IP names a certificate carries, in the same "DNS:" and "IP:" form as
// WantedNames, so that the two sets can be compared directly. As sets they ignore order and
// duplicates. A certificate without the extension gives an empty set.
std::set<std::string> NamesInCert(X509* cert) {
  std::set<std::string> out;
  auto* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (!names) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type == GEN_DNS) {
      const auto* s = name->d.dNSName;
      out.insert("DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                      static_cast<std::size_t>(ASN1_STRING_length(s))));
    } else if (name->type == GEN_IPADD) {
      const auto* s = name->d.iPAddress;
      char text[INET6_ADDRSTRLEN] = {};
      // Addresses are stored as raw bytes, 16 for IPv6 and 4 for IPv4, so the length decides how
      // to print them.
      const int family = ASN1_STRING_length(s) == 16 ? AF_INET6 : AF_INET;
      inet_ntop(family, ASN1_STRING_get0_data(s), text, sizeof text);
      out.insert(std::string("IP:") + text);
    }
  }
  GENERAL_NAMES_free(names);
  return out;
}

// The configured side of the comparison with NamesInCert. It throws on a text that isn't an IP
// address.
std::set<std::string> WantedNames(const ServerNames& names) {
  std::set<std::string> out;
  for (const auto& dns : names.dns) out.insert("DNS:" + dns);
  for (const auto& ip : names.ips) {
    // Normalise through the parser so "::1" and "0:0::1" compare equal.
    unsigned char raw[16];
    char text[INET6_ADDRSTRLEN] = {};
    const int family = ip.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    if (inet_pton(family, ip.c_str(), raw) != 1) Fail("not an IP address: " + ip);
    inet_ntop(family, raw, text, sizeof text);
    out.insert(std::string("IP:") + text);
  }
  return out;
}

}  // namespace

TlsFiles EnsureCertificates(const StateDir& state, const ServerNames& names) {
  TlsFiles files{state.File("ca.pem"), state.File("server.pem"), state.File("server.key")};
  const auto ca_key_file = state.File("ca.key");

  PkeyPtr ca_key = ReadKey(ca_key_file);
  X509Ptr ca_cert = ReadCert(files.ca_cert);
  const bool ca_usable = ca_key && ca_cert && X509_check_private_key(ca_cert.get(), ca_key.get()) &&
                         !ExpiresWithin(ca_cert.get(), kRenewBefore);
  bool ca_made = false;
  if (!ca_usable) {
    ca_key = NewKey();
    ca_cert = NewCert(ca_key.get(), "Corvanta development CA", kCaLifetime);
    X509_set_issuer_name(ca_cert.get(), X509_get_subject_name(ca_cert.get()));
    // pathlen:0 lets this CA sign server certificates but no further CA below it.
    AddExtension(ca_cert.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(ca_cert.get(), ca_cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server certificate's authority key identifier is taken from this one, so the CA must
    // have it before it issues anything.
    AddExtension(ca_cert.get(), ca_cert.get(), NID_subject_key_identifier, "hash");
    // Signing comes after the last change because the signature covers names, dates and
    // extensions. X509_sign returns the signature's size, hence the test for <= 0.
    if (X509_sign(ca_cert.get(), ca_key.get(), EVP_sha256()) <= 0) Fail("cannot sign the CA");
    // Key first: a CA file without its key would be useless on the next start.
    WriteFileAtomically(ca_key_file, KeyPem(ca_key.get()), 0600);
    WriteFileAtomically(files.ca_cert, CertPem(ca_cert.get()), 0644);
    ca_made = true;
  }

  PkeyPtr server_key = ReadKey(files.server_key);
  X509Ptr server_cert = ReadCert(files.server_cert);
  // The order matters: the pointer tests guard the calls after them, and the names are compared
  // only for a certificate that passed all else.
  const bool server_usable = !ca_made && server_key && server_cert &&
                             X509_check_private_key(server_cert.get(), server_key.get()) &&
                             X509_verify(server_cert.get(), ca_key.get()) == 1 &&
                             !ExpiresWithin(server_cert.get(), kRenewBefore) &&
                             NamesInCert(server_cert.get()) == WantedNames(names);
  if (!server_usable) {
    server_key = NewKey();
    // At least one DNS name or IP address must be given, since front() needs an element.
    const std::string cn = names.dns.empty() ? names.ips.front() : names.dns.front();
    server_cert = NewCert(server_key.get(), cn, kServerLifetime);
    // Clients find the signer by name, so the issuer has to equal the CA's subject.
    X509_set_issuer_name(server_cert.get(), X509_get_subject_name(ca_cert.get()));
    AddExtension(server_cert.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server_cert.get(), ca_cert.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(server_cert.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server_cert.get(), ca_cert.get(), NID_subject_alt_name, SanText(names));
    AddExtension(server_cert.get(), ca_cert.get(), NID_subject_key_identifier, "hash");
    AddExtension(server_cert.get(), ca_cert.get(), NID_authority_key_identifier, "keyid:always");
    if (X509_sign(server_cert.get(), ca_key.get(), EVP_sha256()) <= 0) {
      Fail("cannot sign the server certificate");
    }
    // If the process stops between these two writes, the new key no longer matches the old
    // certificate, and the key check above has the pair made again on the next start.
    WriteFileAtomically(files.server_key, KeyPem(server_key.get()), 0600);
    WriteFileAtomically(files.server_cert, CertPem(server_cert.get()), 0644);
  }
  return files;
}

}  // namespace corvanta::devserver
