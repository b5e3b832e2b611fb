// Headless Firefox ESR with an unsigned extension in a fresh profile talks to
// the real host, which the browser finds through a host manifest in the
// (temporary) home folder. Firefox has no driver here, so the extension runs
// its conversations as soon as it starts and prints the record on the
// browser's standard output.
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {assertFullExchange, assertHostLog, assertHostsEnded, assertOneShot, KNOWN_ADAPTERS, KNOWN_PAIRS} from './lib/expected.mjs';
import {createNamespace, inNamespace, removeNamespace} from './lib/netns.mjs';
import {HOST_NAME, hostBinary, hostManifest, killLeftoverHosts, makeRunDir, stageExtension, waitForHostStarts,
        writeHostLauncher} from './lib/run-dir.mjs';

const EXTENSION_ID = 'host-check@vantrel.orvo';
const RESULT_MARK = 'VANTREL-RESULT ';

const firefoxOnPath =
    execFileSync('sh', ['-c', 'command -v firefox-esr || command -v firefox'], {encoding: 'utf8'}).trim();

// Lets an unsigned extension in the profile's own folder start enabled, lets
// its dump() reach standard output, and keeps a first start short.
const PREFERENCES = {
  'xpinstall.signatures.required': false,
  'extensions.autoDisableScopes': 0,
  'extensions.enabledScopes': 15,
  'browser.dom.window.dump.enabled': true,
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'browser.aboutwelcome.enabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'datareporting.healthreport.uploadEnabled': false,
  'toolkit.telemetry.enabled': false,
  'app.update.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
};

function makeProfile(runDir) {
  const profile = path.join(runDir, 'profile');
  stageExtension('firefox', path.join(profile, 'extensions', EXTENSION_ID));
  fs.writeFileSync(path.join(profile, 'user.js'),
                   Object.entries(PREFERENCES)
                       .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`)
                       .join(''));
  return profile;
}

function makeHome(runDir) {
  const home = path.join(runDir, 'home');
  const manifests = path.join(home, '.mozilla', 'native-messaging-hosts');
  fs.mkdirSync(manifests, {recursive: true});
  fs.writeFileSync(path.join(manifests, `${HOST_NAME}.json`),
                   hostManifest(writeHostLauncher(runDir, hostBinary()), {allowed_extensions: [EXTENSION_ID]}));
  return home;
}

// Starts Firefox in the namespace. result resolves with the extension's
// record, or rejects when the browser ends or the time runs out first; stop()
// ends the browser and everything it started.
function startFirefox(namespace, profile, home, timeoutMs) {
  const env = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('XDG_')));
  Object.assign(env, {HOME: home, MOZ_HEADLESS: '1', MOZ_CRASHREPORTER_DISABLE: '1'});
  const [command, ...prefix] = inNamespace(namespace);
  const firefox = spawn(command, [...prefix, firefoxOnPath, '-headless', '-no-remote', '-profile', profile, 'about:blank'],
                        {env, detached: true, stdio: ['ignore', 'pipe', 'pipe']});
  let output = '';
  let errors = '';
  firefox.stderr.on('data', (data) => {
    errors += data;
  });
  const ended = new Promise((resolve) => {
    firefox.once('exit', resolve);
    firefox.once('error', resolve);
  });
  const result = new Promise((resolve, reject) => {
    const fail = (message) => reject(new Error(`${message}\nFirefox's standard error ends with:\n${errors.slice(-3000)}`));
    const timer = setTimeout(() => fail(`no result within ${timeoutMs} ms`), timeoutMs);
    firefox.stdout.on('data', (data) => {
      output += data;
      const start = output.indexOf(RESULT_MARK);
      const end = output.indexOf('\n', start);
      if (start >= 0 && end > start) {
        clearTimeout(timer);
        resolve(JSON.parse(output.slice(start + RESULT_MARK.length, end)));
      }
    });
    firefox.once('exit', (code, signal) => {
      clearTimeout(timer);
      fail(`Firefox ended (${code ?? signal}) before the extension reported`);
    });
    firefox.once('error', (error) => {
      clearTimeout(timer);
      fail(`Firefox could not be started: ${error.message}`);
    });
  });
  const stop = async () => {
    if (firefox.exitCode === null && firefox.signalCode === null) {
      process.kill(-firefox.pid, 'SIGTERM');
      const killer = setTimeout(() => process.kill(-firefox.pid, 'SIGKILL'), 5000);
      await ended;
      clearTimeout(killer);
    }
  };
  return {result, stop};
}

test('an extension lists exactly the namespace\'s adapters over one connection and creates with a one-shot message',
     {timeout: 60000}, async () => {
       const runDir = makeRunDir('firefox-known');
       const profile = makeProfile(runDir);
       const home = makeHome(runDir);
       const namespace = createNamespace(KNOWN_PAIRS);
       const firefox = startFirefox(namespace, profile, home, 45000);
       try {
         const result = await firefox.result;
         assert.equal(result.scriptError, undefined, result.scriptError);
         assertFullExchange(result.fullExchange, KNOWN_ADAPTERS);
         assertOneShot(result.oneShot);
         // While the browser still runs: it would take its hosts down with it.
         const starts = await waitForHostStarts(runDir, 2);
         assertHostsEnded(starts, 2);
         assertHostLog(starts[0].log, result.fullExchange, 'Bay!');
         assertHostLog(starts[1].log, [result.oneShot], 'stdin closed');
       } finally {
         killLeftoverHosts(runDir);
         await firefox.stop();
         removeNamespace(namespace);
       }
     });
