# The bridge's logic free of Windows headers, shared by the Windows build and the native
# sanitizer and fuzzing build (native/). Paths are relative to this folder.
set(VEMBRA_BRIDGE_PURE_SOURCES
  src/agent_api.cpp
  src/bridge_config.cpp
  src/error_reply.cpp
  src/json/compact_json_writer.cpp
  src/json/json_scanner.cpp
  src/json/json_text_reader.cpp
  src/jsonrpc_request.cpp
  src/line_reader.cpp
  src/message_output.cpp
  src/redirect_location.cpp
  src/relay.cpp
  src/secure_store.cpp
  src/secure_store_path.cpp
  src/store_plaintext.cpp
  src/tls_failure.cpp
  src/transport_error.cpp
  src/unicode_text.cpp)

# Unit tables of that logic; they run under Wine and natively under the sanitizers.
set(VEMBRA_BRIDGE_PURE_TESTS
  tests/agent_api_test.cpp
  tests/bridge_config_test.cpp
  tests/error_path_memory_test.cpp
  tests/error_reply_test.cpp
  tests/json_text_reader_test.cpp
  tests/line_framing_test.cpp
  tests/redirect_location_test.cpp
  tests/store_plaintext_test.cpp
  tests/tls_failure_test.cpp
  tests/unicode_text_test.cpp
  tests/support/allocation_meter.cpp
  tests/support/json_reference.cpp
  tests/support/json_tree_reader.cpp)
