/*
 * Lets a caller take an answer with lambdas instead of deriving from MethodResult: the base's
 * public calls reach the overrides here, which pass their arguments on to the stored functions. An
 * answer whose function is empty is dropped silently. Nothing here counts answers, so giving just
 * one is up to the holder.
 */
#pragma once
// A MethodResult whose three answers call the given functions (any may be empty).

#include <functional>
#include <string>
#include <utility>

#include "method_result.h"

namespace flutter {

class EncodableValue;

template <typename T>
using ResultHandlerSuccess = std::function<void(const T* result)>;
template <typename T>
using ResultHandlerError = std::function<void(
    const std::string& error_code, const std::string& error_message, const T* error_details)>;
template <typename T>
using ResultHandlerNotImplemented = std::function<void()>;

template <typename T = EncodableValue>
class MethodResultFunctions : public MethodResult<T> {
 public:
  MethodResultFunctions(ResultHandlerSuccess<T> on_success, ResultHandlerError<T> on_error,
                        ResultHandlerNotImplemented<T> on_not_implemented)
      : on_success_(std::move(on_success)),
        on_error_(std::move(on_error)),
        on_not_implemented_(std::move(on_not_implemented)) {}

 protected:
  // Success() arrives as null, so on_success_ must test the pointer. Success(value) passes the
  // address of the caller's object, so copy what is needed after the call.
  void SuccessInternal(const T* result) override {
    if (on_success_) on_success_(result);
  }
  void ErrorInternal(const std::string& error_code, const std::string& error_message,
                     const T* error_details) override {
    if (on_error_) on_error_(error_code, error_message, error_details);
  }
  void NotImplementedInternal() override {
    if (on_not_implemented_) on_not_implemented_();
  }

 private:
  ResultHandlerSuccess<T> on_success_;
  ResultHandlerError<T> on_error_;
  ResultHandlerNotImplemented<T> on_not_implemented_;
};

}  // namespace flutter
