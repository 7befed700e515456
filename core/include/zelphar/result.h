#pragma once
// One error shape for the whole library: a value, or an error of type E (by default a
// Japanese text for the user). Errors never cross modules as exceptions.

#include <string>
#include <utility>
#include <variant>

namespace zelphar {

struct Error {
  std::string text;
};

inline Error error(std::string text) {
  return Error{std::move(text)};
}

// The text every cancelled pass ends with; the point writers and the work-file passes
// (saving, extracting) have their own.
inline constexpr const char* kCancelledText = "中断しました";
inline constexpr const char* kSaveCancelledText = "保存を中断しました";
inline constexpr const char* kWorkFileCancelledText = "中止しました";

template <class T, class E = Error>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Expected(E err) : v_(std::in_place_index<1>, std::move(err)) {}      // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& err() const { return std::get<1>(v_); }
  E& err() { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  Expected(E err) : err_(std::move(err)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const E& err() const { return err_; }

 private:
  E err_{};
  bool ok_ = true;
};

template <class T>
using Result = Expected<T, Error>;

using Status = Result<void>;

// The error text of a Result<T> (Error's text).
template <class T>
const std::string& error_text(const Result<T>& r) {
  return r.err().text;
}

}  // namespace zelphar
