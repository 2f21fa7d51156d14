// One MCP session through vembra_mcp for the whole-system test: initialize, list the tools,
// create a note and read it back. Each exchange goes to standard error; one JSON report of
// what came back goes to standard output.
//
//   WINE_RUN=... VEMBRA_MCP_EXE=... node mcp_session.mjs
//
// The bridge gets exactly the VEMBRA_ settings of this process plus the Wine prefix that
// wine-run should use, so a VEMBRA_TOKEN left out here stays out of the bridge too.
import process from 'node:process';

import { connectBridge } from '../mcp_client/lib/bridge_client.mjs';

const PASSED = ['VEMBRA_HTTP_URL', 'VEMBRA_TOKEN', 'VEMBRA_USE_KEYCHAIN', 'VEMBRA_SECURE_STORE_PATH',
  'WINE_RUN_PREFIX', 'WINEDEBUG'];

const report = { steps: [] };
const env = Object.fromEntries(PASSED.filter((n) => n in process.env).map((n) => [n, process.env[n]]));
let session;
try {
  session = await connectBridge({
    wineRun: process.env.WINE_RUN,
    bridgeExe: process.env.VEMBRA_MCP_EXE,
    env,
    print: (line) => console.error(line),
  });
  const { client } = session;
  report.server = client.getServerVersion();
  report.steps.push('initialize');

  report.tools = (await client.listTools()).tools.map((tool) => tool.name);
  report.steps.push('tools/list');

  report.created = await client.callTool({
    name: 'create_note',
    arguments: { title: 'Written by the system test', body: 'through vembra_mcp and the store token' },
  });
  report.steps.push('tools/call create_note');

  const id = JSON.parse(report.created.content?.[0]?.text ?? '{}').id;
  report.read = await client.callTool({ name: 'get_note', arguments: { id } });
  report.steps.push('tools/call get_note');
} catch (error) {
  report.error = error.message;
  report.bridgeStderr = error.bridgeStderr ?? session?.stderr();
} finally {
  await session?.client.close();
}
console.log(JSON.stringify(report));
