// Network namespaces with interfaces whose names, MAC addresses and IPv4
// addresses the test chooses, so that the host's adapter list has exact values.
// The browser runs inside the namespace too: it needs no network, and nothing it
// tries to reach can leave the namespace.
import {execFileSync} from 'node:child_process';

function ip(...args) {
  execFileSync('ip', args, {stdio: ['ignore', 'ignore', 'pipe']});
}

let made = 0;

// pairs: [[end, end], ...], each end {name, mac?, ipv4?, ipv6?, up}. The
// loopback interface is brought up, which gives it 127.0.0.1.
export function createNamespace(pairs) {
  const prefix = process.env.VT_NETNS_PREFIX;
  if (!prefix) {
    throw new Error('VT_NETNS_PREFIX is not set; run the tests through run-browser-test.sh');
  }
  const name = `${prefix}-${++made}`;
  ip('netns', 'add', name);
  try {
    ip('-n', name, 'link', 'set', 'lo', 'up');
    for (const [a, b] of pairs) {
      ip('-n', name, 'link', 'add', a.name, 'type', 'veth', 'peer', 'name', b.name);
      for (const end of [a, b]) {
        if (end.mac) ip('-n', name, 'link', 'set', end.name, 'address', end.mac);
        if (end.ipv4) ip('-n', name, 'addr', 'add', end.ipv4, 'dev', end.name);
        if (end.ipv6) ip('-n', name, 'addr', 'add', end.ipv6, 'dev', end.name);
        if (end.up) ip('-n', name, 'link', 'set', end.name, 'up');
      }
    }
  } catch (error) {
    removeNamespace(name);
    throw error;
  }
  return name;
}

export function removeNamespace(name) {
  let pids = '';
  try {
    pids = execFileSync('ip', ['netns', 'pids', name], {encoding: 'utf8'});
  } catch {
    return;
  }
  for (const pid of pids.split('\n').filter(Boolean)) {
    try {
      process.kill(Number(pid), 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
  try {
    ip('netns', 'del', name);
  } catch {
    // run-browser-test.sh removes what is left when it exits.
  }
}

// The command prefix that runs a program inside the namespace.
export function inNamespace(name) {
  return ['ip', 'netns', 'exec', name];
}
