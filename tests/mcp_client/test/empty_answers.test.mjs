// The official MCP client SDK drives vembra_mcp (under Wine) against an agent API that answers
// as MCP servers over HTTP commonly do: 202 with no body for every notification, and here also
// an empty 200 for one tool call. The client must never read a line that is not a message.
// Paths come from the environment: WINE_RUN, VEMBRA_MCP_EXE.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { createServer } from 'node:http';
import process from 'node:process';
import { after, test } from 'node:test';

import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { connectBridge } from '../lib/bridge_client.mjs';

const wineRun = process.env.WINE_RUN;
const bridgeExe = process.env.VEMBRA_MCP_EXE;
for (const [name, value] of Object.entries({ WINE_RUN: wineRun, VEMBRA_MCP_EXE: bridgeExe })) {
  if (!value) throw new Error(`${name} must name the program to run`);
}

const TOKEN = 'empty-answer-token';

// Enough of MCP for a session; every message without an id is answered 202 with no body.
function answerFor(message) {
  if (!('id' in message)) return { status: 202, body: '' };
  const result = (value) => ({ status: 200, body: JSON.stringify({ jsonrpc: '2.0', id: message.id, result: value }) });
  switch (message.method) {
    case 'initialize':
      return result({
        protocolVersion: message.params.protocolVersion,
        capabilities: { tools: {} },
        serverInfo: { name: 'empty-answer-agent-api', version: '1.0.0' },
      });
    case 'tools/list':
      return result({ tools: ['echo', 'answer_nothing'].map((name) => ({ name, inputSchema: { type: 'object' } })) });
    case 'tools/call':
      if (message.params.name === 'answer_nothing') return { status: 200, body: '' };
      return result({ content: [{ type: 'text', text: JSON.stringify(message.params.arguments) }], isError: false });
    case 'ping':
      return result({});
    default:
      return { status: 200, body: JSON.stringify({ jsonrpc: '2.0', id: message.id, error: { code: -32601, message: 'unknown' } }) };
  }
}

async function startAgentApi() {
  const posts = [];
  const server = createServer((request, response) => {
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (piece) => { body += piece; });
    request.on('end', () => {
      if (request.method === 'GET') {
        response.writeHead(200, { 'Content-Type': 'application/json' }).end('{"status":"ok"}');
        return;
      }
      if (request.headers.authorization !== `Bearer ${TOKEN}`) {
        response.writeHead(401).end('{"error":"unauthorized"}');
        return;
      }
      const message = JSON.parse(body);
      const { status, body: answer } = answerFor(message);
      posts.push({ message, status, empty: answer === '' });
      response.writeHead(status, { 'Content-Length': Buffer.byteLength(answer), Connection: 'close' }).end(answer);
    });
  });
  server.on('connection', (socket) => socket.setNoDelay(true));
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const url = `http://127.0.0.1:${server.address().port}/api/v1/mcp`;
  return { url, posts, close: () => new Promise((resolve) => server.close(resolve)) };
}

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

test('empty answers: notifications leave no line, a request gets its error reply', { timeout: 90000 }, async () => {
  const api = await startAgentApi();
  cleanups.push(api.close);
  const { client, transport, stderr } = await connectBridge({
    wineRun,
    bridgeExe,
    env: { VEMBRA_HTTP_URL: api.url, VEMBRA_TOKEN: TOKEN },
  });
  cleanups.push(() => client.close());
  assert.equal(client.getServerVersion().name, 'empty-answer-agent-api');

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name), ['echo', 'answer_nothing']);

  // A request answered with nothing: the agent gets the bridge's error reply for it, at once.
  const error = await client.callTool({ name: 'answer_nothing', arguments: {} }, undefined, { timeout: 15000 }).then(
    (value) => assert.fail(`expected an error reply, got ${JSON.stringify(value)}`),
    (reason) => reason,
  );
  assert.ok(error instanceof McpError, String(error));
  assert.equal(error.code, -32000);
  assert.equal(error.message, 'MCP error -32000: vembra-mcp forward error: backend HTTP 200 with an empty body');

  // More notifications, each answered 202 with no body, then the session goes on.
  await client.notification({ method: 'notifications/progress', params: { progressToken: 'p', progress: 1 } });
  await client.notification({ method: 'notifications/cancelled', params: { requestId: 99, reason: 'test' } });
  const echoed = await client.callTool({ name: 'echo', arguments: { said: 'after the notifications' } });
  assert.equal(echoed.content[0].text, '{"said":"after the notifications"}');
  assert.deepEqual(await client.ping(), {});

  const notifications = api.posts.filter((post) => !('id' in post.message));
  assert.deepEqual(notifications.map((post) => [post.message.method, post.status, post.empty]), [
    ['notifications/initialized', 202, true],
    ['notifications/progress', 202, true],
    ['notifications/cancelled', 202, true],
  ]);
  // Every line the client read was a message, and each answered one of its requests.
  assert.deepEqual(transport.errors.map(String), [], 'no line the client could not read');
  const requestIds = transport.sent.filter((message) => 'id' in message).map((message) => message.id);
  assert.deepEqual(transport.received.map((message) => message.id), requestIds);
  assert.equal(stderr(), '');
});
