#include <iconv.h>

#include <cerrno>

#include "os/text_convert.h"

namespace zos {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in`; at a sequence it cannot convert, `on_bad` decides: true to
  // go on after its first byte, false to give up.
  template <typename OnBad>
  bool run(std::string_view in, std::string& out, OnBad on_bad) {
    std::string copy(in);
    char* inp = copy.data();
    size_t inleft = copy.size();
    char buf[256];
    while (inleft > 0) {
      char* outp = buf;
      size_t outleft = sizeof buf;
      const size_t r = ::iconv(cd_, &inp, &inleft, &outp, &outleft);
      out.append(buf, static_cast<size_t>(outp - buf));
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
      if (!on_bad(out)) return false;
      ++inp;
      --inleft;
      ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
  }

 private:
  iconv_t cd_;
};

std::string iconv_name(unsigned code_page) {
  return "CP" + std::to_string(code_page);
}

}  // namespace

std::optional<std::string> code_page_to_utf8(std::string_view bytes, unsigned code_page) {
  Converter c("UTF-8", iconv_name(code_page));
  if (!c.ok()) return std::nullopt;
  std::string out;
  c.run(bytes, out, [](std::string& o) {
    o += kReplacement;
    return true;
  });
  return out;
}

std::optional<std::string> utf8_to_code_page(std::string_view utf8, unsigned code_page) {
  Converter c(iconv_name(code_page), "UTF-8");
  if (!c.ok()) return std::nullopt;
  std::string out;
  if (!c.run(utf8, out, [](std::string&) { return false; })) return std::nullopt;
  // iconv maps a few characters one way only (the yen sign to a backslash in 932): a
  // look-alike is no representation.
  if (code_page_to_utf8(out, code_page) != utf8) return std::nullopt;
  return out;
}

}  // namespace zos
