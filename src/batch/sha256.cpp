/*
 * Runs one OpenSSL digest context from construction to hex_digest, with add called any number of
 * times between, so that a long list can be hashed piece by piece. A step that OpenSSL reports as
 * failed ends the process, so no caller sees a partial fingerprint.
 */
#include "batch/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdio>

#include "batch/directory_worker.hpp"
#include "common/diagnostic.hpp"

namespace sohc::batch {
namespace {

[[noreturn]] void fail() {
  end_with(exit_status::output_failure,
           std::string(batch_program) + ": cannot compute a list's fingerprint (SHA-256)");
}

}  // namespace

void sha256::context_end::operator()(evp_md_ctx_st* context) const {
  EVP_MD_CTX_free(context);
}

sha256::sha256() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) fail();
}

void sha256::add(std::string_view bytes) {
  if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) fail();
}

std::string sha256::hex_digest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) fail();
  std::string hex;
  for (unsigned int k = 0; k < length; ++k) {
    // Two hexadecimal digits and the terminating null that snprintf writes: byte 10 gives "0a".
    std::array<char, 3> pair{};
    std::snprintf(pair.data(), pair.size(), "%02x", digest[k]);
    hex += pair.data();
  }
  return hex;
}

}  // namespace sohc::batch
