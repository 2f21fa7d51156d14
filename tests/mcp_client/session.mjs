// One MCP session through vembra_mcp, printing every message both ways:
// initialize, list the tools, create a note, list the notes, read the note back.
//
//   WINE_RUN=<build>/wine-run VEMBRA_MCP_EXE=<build>/bridge/vembra_mcp.exe \
//   VEMBRA_HTTP_URL=http://127.0.0.1:9721/api/v1/mcp VEMBRA_TOKEN=... node session.mjs
//
// The bridge gets the VEMBRA_ variables of this process (token from VEMBRA_TOKEN, or from
// the secure store with VEMBRA_USE_KEYCHAIN). Exit status 0 when every step succeeded.
import process from 'node:process';

import { bridgeSettingsOf, connectBridge } from './lib/bridge_client.mjs';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must be set`);
  return value;
}

function textOf(result) {
  if (result.isError) throw new Error(`tool failed: ${result.content?.[0]?.text}`);
  return result.content[0].text;
}

async function main() {
  const env = bridgeSettingsOf(process.env);
  const print = (line) => console.log(line);
  const { client, stderr } = await connectBridge({
    wineRun: required('WINE_RUN'),
    bridgeExe: required('VEMBRA_MCP_EXE'),
    env,
    print,
  });
  try {
    const server = client.getServerVersion();
    console.log(`# connected to ${server.name} ${server.version}`);

    const { tools } = await client.listTools();
    console.log(`# tools: ${tools.map((tool) => tool.name).join(', ')}`);

    const created = JSON.parse(textOf(await client.callTool({
      name: 'create_note',
      arguments: { title: 'Hello from an MCP client', body: 'Written through vembra_mcp.' },
    })));
    console.log(`# created ${created.id}`);

    const listed = JSON.parse(textOf(await client.callTool({ name: 'list_notes', arguments: {} })));
    console.log(`# ${listed.length} note(s) listed`);

    const note = JSON.parse(textOf(await client.callTool({ name: 'get_note', arguments: { id: created.id } })));
    console.log(`# read back "${note.title}": ${note.body}`);
  } finally {
    await client.close();
    if (stderr()) console.error(`# vembra_mcp stderr: ${stderr().trimEnd()}`);
  }
}

main().catch((error) => {
  console.error(`session failed: ${error.message}`);
  if (error.bridgeStderr) console.error(`vembra_mcp stderr: ${error.bridgeStderr.trimEnd()}`);
  process.exit(1);
});
