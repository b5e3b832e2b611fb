// Headless Chromium with an unpacked extension talks to the real host, which
// the browser starts through the host manifest in a fresh profile.
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {chromium} from 'playwright-core';

import {assertFullExchange, assertHostLog, assertHostsEnded, assertOneShot, KNOWN_ADAPTERS, KNOWN_PAIRS, NAME_ADAPTERS,
        NAME_PAIRS} from './lib/expected.mjs';
import {createNamespace, inNamespace, removeNamespace} from './lib/netns.mjs';
import {HOST_NAME, hostBinary, hostManifest, killLeftoverHosts, makeRunDir, stageExtension, waitForHostStarts,
        writeHostLauncher} from './lib/run-dir.mjs';

const chromiumOnPath = execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();

// Chromium names an extension with a fixed key after the key itself: the first
// 32 hex digits of the SHA-256 of its DER form, written with the letters a-p.
function extensionIdOf(manifestPath) {
  const key = JSON.parse(fs.readFileSync(manifestPath, 'utf8')).key;
  const digest = createHash('sha256').update(Buffer.from(key, 'base64')).digest('hex').slice(0, 32);
  return [...digest].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join('');
}

// Starts Chromium inside a namespace with the given interfaces, opens the
// extension page and hands it to use(page); closes everything afterwards.
async function withExtensionPage(label, pairs, use) {
  const runDir = makeRunDir(label);
  const extensionDir = stageExtension('chromium', path.join(runDir, 'extension'));
  const extensionId = extensionIdOf(path.join(extensionDir, 'manifest.json'));
  const profile = path.join(runDir, 'profile');
  fs.mkdirSync(path.join(profile, 'NativeMessagingHosts'), {recursive: true});
  fs.writeFileSync(path.join(profile, 'NativeMessagingHosts', `${HOST_NAME}.json`),
                   hostManifest(writeHostLauncher(runDir, hostBinary()),
                                {allowed_origins: [`chrome-extension://${extensionId}/`]}));

  const namespace = createNamespace(pairs);
  const browserLauncher = path.join(runDir, 'chromium-in-namespace.sh');
  fs.writeFileSync(browserLauncher,
                   `#!/bin/sh\nexec ${inNamespace(namespace).join(' ')} '${chromiumOnPath}' "$@"\n`,
                   {mode: 0o755});
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: browserLauncher,
      headless: true,
      timeout: 20000,
      args: [
        `--disable-extensions-except=${extensionDir}`,
        `--load-extension=${extensionDir}`,
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    });
    const worker = context.serviceWorkers()[0] ??
                   await context.waitForEvent('serviceworker', {timeout: 10000});
    assert.equal(new URL(worker.url()).host, extensionId,
                 'Chromium gave the extension another id than its key implies');
    const page = await context.newPage();
    await page.goto(`chrome-extension://${extensionId}/page.html`);
    await use(page, runDir);
  } finally {
    killLeftoverHosts(runDir);
    await context?.close();
    removeNamespace(namespace);
  }
}

test('a page lists exactly the namespace\'s adapters and reads, destroys and quits over one connection',
     {timeout: 60000}, async () => {
       await withExtensionPage('chromium-known', KNOWN_PAIRS, async (page, runDir) => {
         const record = await page.evaluate(() => vantrelFullExchange());
         assertFullExchange(record, KNOWN_ADAPTERS);
         const oneShot = await page.evaluate(() => vantrelOneShot());
         assertOneShot(oneShot);
         const starts = await waitForHostStarts(runDir, 2);
         assertHostsEnded(starts, 2);
         assertHostLog(starts[0].log, record, 'Bay!');
         assertHostLog(starts[1].log, [oneShot], 'stdin closed');
       });
     });

test('adapter names outside ASCII and of the longest length reach the page intact', {timeout: 60000},
     async () => {
       await withExtensionPage('chromium-names', NAME_PAIRS, async (page, runDir) => {
         assertFullExchange(await page.evaluate(() => vantrelFullExchange()), NAME_ADAPTERS);
         assertHostsEnded(await waitForHostStarts(runDir, 1), 1);
       });
     });
