// SHA-256, for the fingerprint a summary keeps of its list: one that the
// system's own tools compute alike. The digest is OpenSSL's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace sohc::batch {

class sha256 {
 public:
  // Ends the process with the output failure status when OpenSSL cannot
  // start a digest (out of memory).
  sha256();
  void add(std::string_view bytes);
  // The digest in lower-case hexadecimal; the hash takes nothing after it.
  std::string hex_digest();

 private:
  struct context_end {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, context_end> context_;
};

}  // namespace sohc::batch
