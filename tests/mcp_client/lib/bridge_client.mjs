// An MCP client session with vembra_mcp under Wine, through the SDK's stdio transport,
// recording (and optionally printing) every message that crosses the pipe.
import process from 'node:process';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

/** Passes messages through to the stdio transport and keeps a copy of each one. */
class RecordingTransport {
  constructor(inner, print) {
    this.inner = inner;
    this.print = print;
    this.sent = [];
    this.received = [];
    // Everything the transport reports, from the first byte on: a line that is not a valid
    // message (an empty one included) lands here.
    this.errors = [];
    inner.onmessage = (message) => {
      this.received.push(message);
      this.print?.(`<- ${JSON.stringify(message)}`);
      this.onmessage?.(message);
    };
    inner.onerror = (error) => {
      this.errors.push(error);
      this.onerror?.(error);
    };
    inner.onclose = () => this.onclose?.();
  }

  start() { return this.inner.start(); }
  close() { return this.inner.close(); }

  async send(message, options) {
    this.sent.push(message);
    this.print?.(`-> ${JSON.stringify(message)}`);
    return this.inner.send(message, options);
  }

  setProtocolVersion(version) { this.inner.setProtocolVersion?.(version); }

  /** The message received in answer to the request with this id. */
  answerTo(id) { return this.received.find((message) => message.id === id); }

  /** The id of the last request sent with this method. */
  lastRequestId(method) { return this.sent.findLast((message) => message.method === method)?.id; }
}

// The Wine session of this process: the SDK starts a server with a minimal environment of its
// own, so these are handed on, and the bridge runs in the same prefix and on the same display
// as every other Wine program of the tests.
const WINE_SESSION = ['DISPLAY', 'WINEPREFIX', 'WINE_RUN_PREFIX', 'WINEDEBUG'];

// The bridge's own settings.
const BRIDGE_SETTINGS = ['VEMBRA_HTTP_URL', 'VEMBRA_TOKEN', 'VEMBRA_USE_KEYCHAIN', 'VEMBRA_SECURE_STORE_PATH'];

function picked(names, environment) {
  return Object.fromEntries(names.filter((n) => n in environment).map((n) => [n, environment[n]]));
}

/** The bridge's settings that `environment` holds, and nothing else of it. */
export function bridgeSettingsOf(environment) {
  return picked(BRIDGE_SETTINGS, environment);
}

/**
 * Starts vembra_mcp and initializes an MCP session with it.
 * env: the bridge's VEMBRA_ settings (nothing else of this process's VEMBRA_ variables reaches
 * it). print: optional function that gets one line per message.
 * Returns { client, transport, stderr() }; close with client.close().
 */
export async function connectBridge({ wineRun, bridgeExe, env, print }) {
  const stdio = new StdioClientTransport({
    command: wineRun,
    args: [bridgeExe],
    env: { ...picked(WINE_SESSION, process.env), ...env },
    stderr: 'pipe',
  });
  let stderr = '';
  stdio.stderr.setEncoding('utf8');
  stdio.stderr.on('data', (text) => { stderr += text; });

  const transport = new RecordingTransport(stdio, print);
  const client = new Client({ name: 'vembra-notes-client-test', version: '1.0.0' });
  try {
    await client.connect(transport);
  } catch (error) {
    await transport.close();
    error.bridgeStderr = stderr;
    throw error;
  }
  return { client, transport, stderr: () => stderr };
}
