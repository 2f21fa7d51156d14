// The agent API stand-in over real HTTP on loopback, as the bridge and MCP clients use it.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "agent_api_standin/agent_api_server.h"

namespace {

using agent_api_standin::AgentApiServer;
using agent_api_standin::AgentApiSettings;
using nlohmann::json;

// The space inside the token means that a server which cut the header at the last space would fail
// these tests.
constexpr const char* kToken = "s3cret token";

struct Answer {
  int status = 0;  // 0: no HTTP answer at all
  std::string body;
};

// A null authorization sends no such header at all, which differs from sending an empty one. Each
// call makes its own client, so test threads can call this at the same time.
Answer Post(int port, const std::string& body, const char* authorization) {
  httplib::Client client("127.0.0.1", port);
  // Sends small writes at once, so that a request does not wait for the acknowledgement of an
  // earlier packet.
  client.set_tcp_nodelay(true);
  httplib::Headers headers;
  if (authorization) headers.emplace("Authorization", authorization);
  auto result = client.Post("/api/v1/mcp", headers, body, "application/json");
  if (!result) return {};
  return {result->status, result->body};
}

// Sends no credentials. Status 0 lets the lifecycle test tell that nothing listens on the port any
// more.
Answer Get(int port, const char* path) {
  httplib::Client client("127.0.0.1", port);
  auto result = client.Get(path);
  if (!result) return {};
  return {result->status, result->body};
}

// googletest builds a new fixture object for each test, so each one has its own server and counts
// its notes from note-1.
class AgentApiServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port, and Start returns the one it got, so test runs
    // side by side do not collide. A fatal failure here keeps the test body from running.
    port_ = server_.Start({"127.0.0.1", 0, kToken});
    ASSERT_GT(port_, 0);
  }

  Answer Call(const std::string& body) {
    // The temporary string lives until Post has returned, so the pointer from c_str() stays valid
    // for the whole call.
    return Post(port_, body, (std::string("Bearer ") + kToken).c_str());
  }

  // The "result" of a request that must succeed.
  json Request(const json& request) {
    Answer answer = Call(request.dump());
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed check is recorded
    // and the function goes on. With no answer the body is empty and json::parse throws, which
    // also fails the test.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.find('\n'), std::string::npos) << answer.body;
    json reply = json::parse(answer.body);
    EXPECT_EQ(reply["id"], request["id"]);
    return reply["result"];
  }

  // The text of a tools/call result, and whether it reports an error.
  std::pair<std::string, bool> CallTool(const std::string& name, const json& arguments) {
    // The id is raised before use, so the first call sends 101. A new id for each call lets
    // Request notice a reply that belongs to another one.
    json result = Request({{"jsonrpc", "2.0"}, {"id", ++next_id_}, {"method", "tools/call"},
                           {"params", {{"name", name}, {"arguments", arguments}}}});
    // A JSON-RPC error has no "result", so the text would be null here and get would throw. The
    // returned flag therefore only tells of errors reported by a tool, not of a refused request.
    return {result["content"][0]["text"].get<std::string>(), result["isError"].get<bool>()};
  }

  AgentApiServer server_;
  int port_ = 0;
  int next_id_ = 100;
};

TEST_F(AgentApiServerTest, StatusAnswers200WithoutCredentials) {
  Answer answer = Get(port_, "/api/v1/status");
  EXPECT_EQ(answer.status, 200);
}

TEST_F(AgentApiServerTest, PostsWithoutTheExactBearerTokenAreRefused) {
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  struct Case {
    const char* authorization;
    int status;
  };
  // Named so that it outlives the table, which keeps only the pointer from c_str().
  const std::string right = std::string("Bearer ") + kToken;
  // The refused cases differ from the right header in one respect each: no header, another token,
  // the scheme in lower case, a second space, no token after the scheme. The last row shows that
  // the same request passes with the exact text.
  const Case cases[] = {
      {nullptr, 401},
      {"Bearer wrong", 401},
      {"bearer s3cret token", 401},
      {"Bearer  s3cret token", 401},
      {"Bearer ", 401},
      {right.c_str(), 200},
  };
  for (const Case& c : cases) {
    // A null pointer stands for the missing header, so the trace needs a text of its own for that
    // row.
    SCOPED_TRACE(c.authorization ? c.authorization : "(no header)");
    EXPECT_EQ(Post(port_, ping, c.authorization).status, c.status);
  }
}

TEST_F(AgentApiServerTest, AnswersJsonRpcMessagesAsOneCompactLine) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* reply;  // expected reply as JSON text; empty for 204
  };
  // The first rows get 204 because nobody waits for an answer: a message without an id is a
  // notification, and one with "result" or "error" is itself a response. Errors still come with
  // HTTP 200 and carry the request's id, or null when none could be read. In a batch only requests
  // are answered: a ping plus a notification gives an array of one reply, and notifications alone
  // give 204.
  const Case cases[] = {
      {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 204, ""},
      {"client response", R"({"jsonrpc":"2.0","id":5,"result":{}})", 204, ""},
      {"client error response", R"({"jsonrpc":"2.0","id":6,"error":{"code":1,"message":"x"}})",
       204, ""},
      {"ping", R"({"jsonrpc":"2.0","id":"a","method":"ping"})", 200,
       R"({"id":"a","jsonrpc":"2.0","result":{}})"},
      {"unknown method", R"({"jsonrpc":"2.0","id":1,"method":"notes/burn"})", 200,
       R"({"error":{"code":-32601,"message":"Method not found: notes/burn"},"id":1,"jsonrpc":"2.0"})"},
      {"not JSON", "{\"jsonrpc\":", 200,
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"trailing characters", R"({"jsonrpc":"2.0","id":1,"method":"ping"} x)", 200,
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"neither request nor response", R"({"jsonrpc":"2.0","id":3})", 200,
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":3,"jsonrpc":"2.0"})"},
      {"not an object", "42", 200,
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
      {"empty batch", "[]", 200,
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
      {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"n"}])",
       200, R"([{"id":1,"jsonrpc":"2.0","result":{}}])"},
      {"batch of notifications", R"([{"jsonrpc":"2.0","method":"n"}])", 204, ""},
      {"unknown tool",
       R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"burn","arguments":{}}})",
       200,
       R"({"error":{"code":-32602,"message":"Unknown tool: burn"},"id":2,"jsonrpc":"2.0"})"},
      {"tools/call without a name", R"({"jsonrpc":"2.0","id":2,"method":"tools/call"})", 200,
       R"({"error":{"code":-32602,"message":"tools/call needs a string \"name\""},"id":2,"jsonrpc":"2.0"})"},
      {"known protocol version",
       R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
       200,
       R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2024-11-05","serverInfo":{"name":"vembra-notes-agent-api-standin","version":"1.0.0"}}})"},
      {"unknown protocol version",
       R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
       200,
       R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-06-18","serverInfo":{"name":"vembra-notes-agent-api-standin","version":"1.0.0"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer = Call(c.body);
    EXPECT_EQ(answer.status, c.status);
    // The expected text is empty for these rows and json::parse would throw on it, so they are
    // compared separately.
    if (c.status == 204) {
      EXPECT_EQ(answer.body, "");
    } else {
      // Compact JSON with members in name order is exactly what dump() gives back.
      EXPECT_EQ(answer.body, json::parse(c.reply).dump());
    }
  }
}

TEST_F(AgentApiServerTest, ListsTheNoteTools) {
  // The member is copied out of the temporary that Request returns. Binding a reference to it
  // instead would leave it dangling after this statement.
  json tools = Request({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}})["tools"];
  std::set<std::string> names;
  for (const json& tool : tools) {
    names.insert(tool["name"].get<std::string>());
    EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool.dump();
  }
  // Comparing sets leaves the order of the tools open.
  EXPECT_EQ(names, (std::set<std::string>{"create_note", "get_note", "list_notes"}));
}

TEST_F(AgentApiServerTest, NoteToolsKeepNotesAndReportBadArguments) {
  // A title with a line feed and quotes: the reply must still be one line.
  auto [created, create_failed] = CallTool("create_note", {{"title", "Groceries\n\"oat\""},
                                                           {"body", "milk"}});
  ASSERT_FALSE(create_failed) << created;
  // The tool's text is itself JSON, so it is parsed a second time, after the reply around it.
  json note = json::parse(created);
  EXPECT_EQ(note["id"], "note-1");
  EXPECT_EQ(note["title"], "Groceries\n\"oat\"");

  // Without a body on purpose: only the title is required. This note becomes note-2 in the list
  // below.
  CallTool("create_note", {{"title", "Second"}});
  auto [listed, list_failed] = CallTool("list_notes", json::object());
  EXPECT_FALSE(list_failed);
  // Comparing parsed values ignores the order of members but not extra ones, so this also shows
  // that the list leaves out the bodies.
  EXPECT_EQ(json::parse(listed), json::parse(R"([{"id":"note-1","title":"Groceries\n\"oat\""},
                                                 {"id":"note-2","title":"Second"}])"));

  auto [got, get_failed] = CallTool("get_note", {{"id", "note-1"}});
  EXPECT_FALSE(get_failed);
  EXPECT_EQ(json::parse(got)["body"], "milk");

  struct BadCall {
    const char* tool;
    json arguments;
    const char* text;
  };
  const BadCall bad_calls[] = {
      {"get_note", {{"id", "note-9"}}, "no note with id note-9"},
      {"get_note", json::object(), "get_note needs a string \"id\""},
      {"create_note", {{"title", 7}}, "create_note needs a string \"title\""},
  };
  for (const BadCall& bad : bad_calls) {
    SCOPED_TRACE(bad.text);
    // CallTool goes through Request, so these calls must still answer HTTP 200 with a result; the
    // failure shows only in isError and the text.
    auto [text, failed] = CallTool(bad.tool, bad.arguments);
    EXPECT_TRUE(failed);
    EXPECT_EQ(text, bad.text);
  }
}

TEST_F(AgentApiServerTest, ConcurrentClientsGetDistinctNotes) {
  constexpr int kThreads = 4;
  constexpr int kNotesEach = 10;
  // One list for each thread, all made before the threads start, so no thread touches another's
  // list and no lock is needed.
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::thread> clients;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run. The threads use
    // Call, which only reads port_; CallTool would change next_id_ from several threads at once.
    clients.emplace_back([this, t, &ids] {
      for (int i = 0; i < kNotesEach; ++i) {
        // The request ids 0 to 9 repeat across the four clients, so the server must not confuse
        // clients that use the same id.
        json request = {{"jsonrpc", "2.0"}, {"id", i}, {"method", "tools/call"},
                        {"params", {{"name", "create_note"}, {"arguments", {{"title", "n"}}}}}};
        Answer answer = Call(request.dump());
        // A failed call adds no id, so it shows up below as a count under 40.
        if (answer.status != 200) continue;
        json text = json::parse(answer.body)["result"]["content"][0]["text"];
        ids[t].push_back(json::parse(text.get<std::string>())["id"].get<std::string>());
      }
    });
  }
  // Joining first makes the lists complete and safe to read from this thread.
  for (std::thread& client : clients) client.join();

  std::set<std::string> distinct;
  // The set drops duplicates, so 4 * 10 = 40 entries remain only if no id was given out twice.
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kNotesEach));
  auto [listed, failed] = CallTool("list_notes", json::object());
  // Counts the notes in the store as well: distinct ids alone would not show that a note had been
  // lost from the list.
  EXPECT_EQ(json::parse(listed).size(), static_cast<size_t>(kThreads * kNotesEach));
}

TEST(AgentApiServerLifecycle, StopsRestartsOnTheSamePortAndKeepsNotes) {
  AgentApiServer server;
  const std::string auth = std::string("Bearer ") + kToken;
  const std::string create =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_note","arguments":{"title":"kept"}}})";
  const std::string list =
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_notes"}})";

  int port = server.Start({"127.0.0.1", 0, kToken});
  ASSERT_GT(port, 0);
  EXPECT_EQ(server.port(), port);
  // Start reports failure as 0, which cannot be mistaken for a port in use. The request after it
  // shows that the first start still serves.
  EXPECT_EQ(server.Start({"127.0.0.1", 0, kToken}), 0) << "a running server refuses a second Start";
  ASSERT_EQ(Post(port, create, auth.c_str()).status, 200);

  server.Stop();
  EXPECT_EQ(server.port(), 0);
  EXPECT_EQ(Get(port, "/api/v1/status").status, 0) << "nothing listens after Stop";
  server.Stop();  // a second Stop does nothing

  // Asks for the earlier port by number this time, so Stop must have released it. The notes belong
  // to the server object and not to one run, so "kept" is still listed.
  ASSERT_EQ(server.Start({"127.0.0.1", port, kToken}), port);
  Answer answer = Post(port, list, auth.c_str());
  EXPECT_NE(answer.body.find("kept"), std::string::npos) << answer.body;
}

TEST(AgentApiServerLifecycle, StopRightAfterStartReturns) {
  // Stopping while the listener is still coming up is a matter of timing, so one round might miss
  // a hang or crash. Each round also destroys a server that is already stopped.
  for (int i = 0; i < 20; ++i) {
    AgentApiServer server;
    ASSERT_GT(server.Start({"127.0.0.1", 0, kToken}), 0);
    server.Stop();
  }
}

TEST(AgentApiServerLifecycle, ServersAreIndependentAndABusyPortIsReported) {
  AgentApiServer first;
  AgentApiServer second;
  int first_port = first.Start({"127.0.0.1", 0, "one"});
  ASSERT_GT(first_port, 0);
  ASSERT_GT(second.Start({"127.0.0.1", 0, "two"}), 0);

  // "two" is valid for the second server only. Both run in this process, so a token kept in shared
  // state would let this request through.
  EXPECT_EQ(Post(first_port, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "Bearer two").status,
            401)
      << "each server checks its own token";

  AgentApiServer third;
  // The first server still holds this port. A failed Start must return 0 and leave port() at 0, as
  // if it had never been called.
  EXPECT_EQ(third.Start({"127.0.0.1", first_port, "three"}), 0);
  EXPECT_EQ(third.port(), 0);
}

}  // namespace
