#pragma once
// One method call: a method name and its arguments.

#include <memory>
#include <string>

namespace flutter {

class EncodableValue;

template <typename T = EncodableValue>
class MethodCall {
 public:
  MethodCall(const std::string& method_name, std::unique_ptr<T> arguments)
      : method_name_(method_name), arguments_(std::move(arguments)) {}
  MethodCall(const MethodCall&) = delete;
  MethodCall& operator=(const MethodCall&) = delete;
  virtual ~MethodCall() = default;

  const std::string& method_name() const { return method_name_; }
  // Never null for decoded calls (a call without arguments carries a null value).
  const T* arguments() const { return arguments_.get(); }

 private:
  std::string method_name_;
  std::unique_ptr<T> arguments_;
};

}  // namespace flutter
