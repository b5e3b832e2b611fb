// The files of one browser run: a scratch folder, the staged extension, the
// host's manifest and a launcher that starts the host as the browser would and
// notes how each start of it ended.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

export const HOST_NAME = 'com.orvo.vantrel';

const extensionSources = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'extension');

export function hostBinary() {
  const host = process.env.VT_HOST;
  if (!host || !fs.existsSync(host)) {
    throw new Error(`VT_HOST does not name the host program: ${host}`);
  }
  return path.resolve(host);
}

export function makeRunDir(label) {
  const base = process.env.VT_RUN_DIR;
  if (!base) {
    throw new Error('VT_RUN_DIR is not set; run the tests through run-browser-test.sh');
  }
  return fs.mkdtempSync(path.join(base, `${label}-`));
}

// Copies the browser's extension folder and the shared page script into dir.
export function stageExtension(browser, dir) {
  fs.mkdirSync(dir, {recursive: true});
  for (const source of [path.join(extensionSources, browser), path.join(extensionSources, 'common')]) {
    for (const file of fs.readdirSync(source)) {
      fs.copyFileSync(path.join(source, file), path.join(dir, file));
    }
  }
  return dir;
}

function shellQuote(text) {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

// The program the host manifest names. Each start of the host gets a folder
// starts/<launcher pid>/ (the ids in start order in starts/order) with:
//   tmp/      the host's own /tmp, holding an empty crypto.txt, so that the host
//             keeps its diagnostic log there and the machine's /tmp is never
//             touched;
//   pid       the host's process id;
//   exit      "<argument count> <exit status>", once the host has ended;
//   stderr    what the launcher and the host printed there.
// The host runs as a job of the launcher so that its id is known; a job's
// standard input would be /dev/null, so the browser's end of the channel is
// handed on through descriptor 3. The host program is opened before /tmp is
// replaced and started through that descriptor (4), since a build folder may
// well lie under /tmp.
export function writeHostLauncher(runDir, host) {
  const launcher = path.join(runDir, 'host-launcher.sh');
  const starts = path.join(runDir, 'starts');
  fs.mkdirSync(starts);
  fs.writeFileSync(
      launcher,
      `#!/bin/sh
start=${shellQuote(starts)}/$$
mkdir -p "$start/tmp"
: >"$start/tmp/crypto.txt"
echo $$ >>${shellQuote(starts)}/order
exec 3<&0 4<${shellQuote(host)}
unshare --mount --propagation private sh -c 'mount --bind "$0" /tmp && exec /proc/self/fd/4 "$@"' "$start/tmp" \\
  "$@" <&3 3<&- 2>"$start/stderr" &
host=$!
exec 3<&- 4<&-
echo "$host" >"$start/pid"
wait "$host"
status=$?
echo "$# $status" >"$start/exit.new" && mv "$start/exit.new" "$start/exit"
exit "$status"
`,
      {mode: 0o755});
  return launcher;
}

function readOr(file, fallback) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return fallback;
  }
}

// The starts of the host so far, in order: {argc, status, log, stderr}, with
// argc and status null while that start is still running.
function readStarts(runDir) {
  const starts = path.join(runDir, 'starts');
  return readOr(path.join(starts, 'order'), '').split('\n').filter(Boolean).map((id) => {
    const [argc, status] = readOr(path.join(starts, id, 'exit'), 'null null').trim().split(' ').map(JSON.parse);
    return {
      argc,
      status,
      log: readOr(path.join(starts, id, 'tmp', 'crypto.txt'), null),
      stderr: readOr(path.join(starts, id, 'stderr'), ''),
    };
  });
}

// Waits until count starts of the host have ended, or until the time is up,
// and returns every start seen.
export async function waitForHostStarts(runDir, count, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  const ended = (starts) => starts.filter((start) => start.status !== null).length;
  let starts = readStarts(runDir);
  while (ended(starts) < count && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    starts = readStarts(runDir);
  }
  return starts;
}

// Ends every start of the host that is still running, so that a host that
// failed to end cannot hold the browser's output open while it shuts down.
export function killLeftoverHosts(runDir) {
  const starts = path.join(runDir, 'starts');
  for (const id of readOr(path.join(starts, 'order'), '').split('\n').filter(Boolean)) {
    const pid = Number(readOr(path.join(starts, id, 'pid'), '0'));
    if (pid > 0 && readOr(path.join(starts, id, 'exit'), null) === null) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Ended meanwhile.
      }
    }
  }
}

export function hostManifest(launcher, allowed) {
  return JSON.stringify({
    name: HOST_NAME,
    description: 'Vantrel network adapters',
    path: launcher,
    type: 'stdio',
    ...allowed,
  }, null, 2);
}
