// The official MCP client SDK drives vembra_mcp (under Wine) against the agent API stand-in.
// Paths come from the environment: WINE_RUN, VEMBRA_MCP_EXE, AGENT_API_STANDIN_EXE.
import assert from 'node:assert/strict';
import process from 'node:process';
import { after, describe, test } from 'node:test';

import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { startAgentApiStandin } from '../lib/agent_api_standin.mjs';
import { connectBridge } from '../lib/bridge_client.mjs';

const wineRun = process.env.WINE_RUN;
const bridgeExe = process.env.VEMBRA_MCP_EXE;
const standinExe = process.env.AGENT_API_STANDIN_EXE;
for (const [name, value] of Object.entries({ WINE_RUN: wineRun, VEMBRA_MCP_EXE: bridgeExe, AGENT_API_STANDIN_EXE: standinExe })) {
  if (!value) throw new Error(`${name} must name the program to run`);
}

const TOKEN = 'client-test-token';
const FORWARD_ERROR = 'vembra-mcp forward error: ';
const STEP_TIMEOUT = { timeout: 60000 };

const started = [];
async function standin(options = {}) {
  const api = await startAgentApiStandin({ wineRun, exe: standinExe, token: TOKEN, ...options });
  started.push(api);
  return api;
}
async function bridge(api, token = TOKEN) {
  const session = await connectBridge({ wineRun, bridgeExe, env: { VEMBRA_HTTP_URL: api.mcpUrl, VEMBRA_TOKEN: token } });
  started.push({ stop: () => session.client.close() });
  return session;
}
after(async () => {
  for (const process of started.reverse()) await process.stop();
});

function toolText(result) {
  assert.equal(result.isError, false, JSON.stringify(result));
  return result.content[0].text;
}

// The error the bridge wrote for a failed request, checked on the wire and as the SDK reports it.
async function expectForwardError(transport, request, detail) {
  const error = await request.then(
    (value) => assert.fail(`expected a forward error, got ${JSON.stringify(value)}`),
    (reason) => reason,
  );
  assert.ok(error instanceof McpError, String(error));
  assert.equal(error.code, -32000);
  assert.ok(error.message.startsWith(`MCP error -32000: ${FORWARD_ERROR}`), error.message);

  const answer = transport.answerTo(transport.lastRequestId('tools/call'));
  assert.ok(answer, 'the bridge answered the failed request with its id');
  assert.equal(answer.error.code, -32000);
  assert.ok(answer.error.message.startsWith(FORWARD_ERROR + detail), answer.error.message);
}

describe('vembra_mcp with a real MCP client', () => {
  test('a full session: initialize, list tools, call tools, read the results', STEP_TIMEOUT, async () => {
    const api = await standin();
    const { client, transport, stderr } = await bridge(api);

    assert.equal(client.getServerVersion().name, 'vembra-notes-agent-api-standin');
    assert.ok(client.getServerCapabilities().tools, 'the server offers tools');
    // initialize was answered; the initialized notification (204) left no line behind.
    assert.deepEqual(transport.sent.map((m) => m.method), ['initialize', 'notifications/initialized']);
    assert.equal(transport.received.length, 1);

    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name).sort(), ['create_note', 'get_note', 'list_notes']);

    const title = 'Tab\there, "quotes" and ünïcödé';
    const created = JSON.parse(toolText(await client.callTool({ name: 'create_note', arguments: { title, body: 'first' } })));
    assert.equal(created.title, title);

    const listed = JSON.parse(toolText(await client.callTool({ name: 'list_notes', arguments: {} })));
    assert.deepEqual(listed, [{ id: created.id, title }]);

    const note = JSON.parse(toolText(await client.callTool({ name: 'get_note', arguments: { id: created.id } })));
    assert.deepEqual(note, { id: created.id, title, body: 'first' });

    const missing = await client.callTool({ name: 'get_note', arguments: { id: 'note-404' } });
    assert.equal(missing.isError, true);

    assert.deepEqual(await client.ping(), {});
    assert.equal(stderr(), '', 'nothing on the bridge standard error while all goes well');
  });

  test('the agent API going away and coming back: error replies, then forwarding again', STEP_TIMEOUT, async () => {
    const api = await standin();
    const { client, transport } = await bridge(api);
    toolText(await client.callTool({ name: 'create_note', arguments: { title: 'before' } }));

    await api.stop();
    await expectForwardError(transport, client.callTool({ name: 'list_notes', arguments: {} }), 'HTTP error: ');
    // A failed forward does not end the bridge: the next message is tried again.
    await expectForwardError(transport, client.callTool({ name: 'list_notes', arguments: {} }), 'HTTP error: ');

    await standin({ port: api.port });
    const listed = JSON.parse(toolText(await client.callTool({ name: 'list_notes', arguments: {} })));
    assert.deepEqual(listed, [], 'a fresh agent API answers, without restarting the bridge');
  });

  test('a wrong token: initialize fails with the backend status', STEP_TIMEOUT, async () => {
    const api = await standin();
    const error = await bridge(api, 'not-the-token').then(
      () => assert.fail('initialize should have failed'),
      (reason) => reason,
    );
    assert.equal(error.code, -32000, String(error));
    assert.ok(error.message.includes(`${FORWARD_ERROR}backend HTTP 401: {"error":"unauthorized"}`), error.message);
  });
});
