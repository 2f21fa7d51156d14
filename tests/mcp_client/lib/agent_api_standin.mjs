// Starts agent_api_standin.exe under Wine and stops it again, for the client tests and run.sh.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';

const READY_LINE = /^agent-api-standin listening on (http:\/\/\S+):(\d+)\s*$/;

/**
 * Starts the stand-in (port 0: a free one) and resolves once it listens.
 * Returns { port, mcpUrl, statusUrl, stop() }; stop() ends it by closing its standard input.
 */
export async function startAgentApiStandin({ wineRun, exe, token, port = 0, startTimeoutMs = 30000 }) {
  const child = spawn(wineRun, [exe, '--token', token, '--port', String(port), '--exit-on-stdin-eof'], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => { stderr += text; });
  const exited = once(child, 'exit');

  const lines = createInterface({ input: child.stdout });
  const ready = new Promise((resolve, reject) => {
    lines.on('line', (line) => {
      const match = READY_LINE.exec(line);
      if (match) resolve(Number(match[2]));
    });
    exited.then(([code]) => reject(new Error(`agent_api_standin ended early (status ${code}): ${stderr}`)));
  });
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('agent_api_standin did not report its port')), startTimeoutMs);
  });
  let boundPort;
  try {
    boundPort = await Promise.race([ready, timeout]);
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  } finally {
    clearTimeout(timer);
  }

  const base = `http://127.0.0.1:${boundPort}`;
  return {
    port: boundPort,
    mcpUrl: `${base}/api/v1/mcp`,
    statusUrl: `${base}/api/v1/status`,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.stdin.end();
      const kill = setTimeout(() => child.kill('SIGKILL'), 10000);
      await exited;
      clearTimeout(kill);
    },
  };
}
