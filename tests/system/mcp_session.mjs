// One MCP session through vembra_mcp for the whole system: initialize, list the tools,
// create a note and read it back. Each exchange goes to standard error and one JSON report of
// what came back to standard output; with --print, exchanges and what they gave go to
// standard output for a person, and the exit status tells whether every step succeeded.
//
//   WINE_RUN=... VEMBRA_MCP_EXE=... node mcp_session.mjs [--print]
//
// The bridge gets exactly the VEMBRA_ settings of this process (and its Wine session), so a
// VEMBRA_TOKEN left out here stays out of the bridge too.
import process from 'node:process';

import { bridgeSettingsOf, connectBridge } from '../mcp_client/lib/bridge_client.mjs';

const forPerson = process.argv.includes('--print');
const say = forPerson ? (line) => console.log(line) : (line) => console.error(line);
const report = { steps: [] };
const env = bridgeSettingsOf(process.env);
let session;
try {
  session = await connectBridge({
    wineRun: process.env.WINE_RUN,
    bridgeExe: process.env.VEMBRA_MCP_EXE,
    env,
    print: say,
  });
  const { client } = session;
  report.server = client.getServerVersion();
  report.steps.push('initialize');
  say(`# connected to ${report.server.name} ${report.server.version}`);

  report.tools = (await client.listTools()).tools.map((tool) => tool.name);
  report.steps.push('tools/list');
  say(`# tools: ${report.tools.join(', ')}`);

  report.created = await client.callTool({
    name: 'create_note',
    arguments: { title: 'Hello from an MCP client', body: 'Written through vembra_mcp with the token from the secure store.' },
  });
  report.steps.push('tools/call create_note');
  say(`# create_note gave: ${report.created.content?.[0]?.text}`);

  const id = JSON.parse(report.created.content?.[0]?.text ?? '{}').id;
  report.read = await client.callTool({ name: 'get_note', arguments: { id } });
  report.steps.push('tools/call get_note');
  say(`# get_note gave: ${report.read.content?.[0]?.text}`);
} catch (error) {
  report.error = error.message;
  report.bridgeStderr = error.bridgeStderr ?? session?.stderr();
} finally {
  await session?.client.close();
}
if (forPerson) {
  if (report.error) console.error(`session failed: ${report.error}\n${report.bridgeStderr ?? ''}`);
  process.exitCode = report.error || report.created?.isError || report.read?.isError ? 1 : 0;
} else {
  console.log(JSON.stringify(report));
}
