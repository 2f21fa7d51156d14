#pragma once
// The bridge's one error value: a chain of messages, outermost first, then each cause.

#include <string>
#include <utility>
#include <variant>
#include <vector>

class BridgeError {
 public:
  explicit BridgeError(std::string message) { chain_.push_back(std::move(message)); }

  // A new error whose outermost message is `context` and whose causes are this error's chain.
  [[nodiscard]] BridgeError Wrap(std::string context) const {
    BridgeError outer(std::move(context));
    outer.chain_.insert(outer.chain_.end(), chain_.begin(), chain_.end());
    return outer;
  }

  const std::vector<std::string>& Chain() const { return chain_; }

  // The outermost message alone: what an error reply shows the agent.
  const std::string& Short() const { return chain_.front(); }

  // Every message joined by ": ": what the fatal line on standard error shows.
  std::string Full() const {
    std::string text = chain_.front();
    for (size_t i = 1; i < chain_.size(); ++i) text += ": " + chain_[i];
    return text;
  }

 private:
  std::vector<std::string> chain_;
};

// A value or a BridgeError; no exception crosses a module border.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(BridgeError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const BridgeError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, BridgeError> state_;
};

struct Ok {};
using Status = Result<Ok>;
