/*
 * Turns input lines into forwards and writes their answers until input ends or a step fails. A
 * forward that fails is answered with an error line and the loop goes on, whereas a failed read,
 * an invalid line or a failed write ends it.
 */
#include "relay.h"

#include <string>

#include "agent_api.h"
#include "error_reply.h"
#include "line_reader.h"
#include "message_output.h"
#include "unicode_text.h"

namespace {

// Joins several lambdas into one callable, so that std::visit picks the branch by the type the
// outcome holds.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

Status RunRelay(const BridgeConfig& config, ByteSource& input, ByteSink& output, HttpClient& http) {
  LineReader reader(input);
  for (;;) {
    auto line = reader.ReadLine();
    if (!line) return line.error();
    // No error and no line means the input has ended, the one successful way out.
    if (!line.value()) return Ok{};
    if (!IsValidUtf8(*line.value())) return BridgeError(std::string(kInvalidUtf8InputMessage));

    const std::string_view request_line = TrimLineEnd(*line.value());
    // A line left empty by the trim is neither forwarded nor answered.
    if (request_line.empty()) continue;

    // The next line is read only after this forward has finished: one message in flight.
    const ForwardOutcome outcome = ForwardMessage(config, http, request_line);
    const Status written =
        std::visit(Overloaded{
                       [&](const Reply& reply) { return WriteMessageLine(output, reply.body); },
                       [&](const NoReply&) -> Status { return Ok{}; },
                       [&](const Failed& failed) -> Status {
                         // The error reply is built from the request itself, so `line`, which
                         // `request_line` views, must live until here.
                         auto reply = MakeErrorReply(request_line, failed.error);
                         if (!reply) return reply.error();
                         return WriteMessageLine(output, reply.value());
                       },
                   },
                   outcome);
    if (!written) return written;
  }
}
