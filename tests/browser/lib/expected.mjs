// The machine the host is shown, and what the page must receive from it.
import assert from 'node:assert/strict';

// The kernel registers a veth's peer before the veth itself, so each pair is
// listed peer first: br-b, br-a, then br-down. That order is neither the order
// of the names nor the order in which this table names them, so a host that
// sorts or reorders shows. br-down has an address but is down: still listed.
// br-noip has only an IPv6 address: not listed. The loopback interface is up
// with 127.0.0.1: not listed.
export const KNOWN_PAIRS = [
  [
    {name: 'br-a', mac: '02:00:00:00:00:01', ipv4: '10.1.2.3/24', up: true},
    {name: 'br-b', mac: '02:ab:cd:0e:f0:05', ipv4: '10.1.2.4/24', up: true},
  ],
  [
    {name: 'br-down', mac: '06:10:20:30:40:50', ipv4: '192.0.2.77/24', up: false},
    {name: 'br-noip', mac: '06:10:20:30:40:51', ipv6: '2001:db8::5/64', up: true},
  ],
];

export const KNOWN_ADAPTERS = [
  {AdapterName: 'br-b', CurrentAdapter: null, IPAddress: '10.1.2.4', MACAddress: '02:ab:cd:0e:f0:05'},
  {AdapterName: 'br-a', CurrentAdapter: null, IPAddress: '10.1.2.3', MACAddress: '02:00:00:00:00:01'},
  {AdapterName: 'br-down', CurrentAdapter: null, IPAddress: '192.0.2.77', MACAddress: '06:10:20:30:40:50'},
];

// Interface names that are not plain ASCII or that fill the kernel's whole
// name field (15 bytes and its terminator); both reach the page as UTF-8.
export const NAME_PAIRS = [
  [
    {name: 'сеть0', mac: '02:00:00:00:0a:01', ipv4: '10.9.8.1/24', up: true},
    {name: 'fifteen-chars-x', mac: '02:00:00:00:0a:02', ipv4: '10.9.8.2/24', up: true},
  ],
];

export const NAME_ADAPTERS = [
  {AdapterName: 'fifteen-chars-x', CurrentAdapter: null, IPAddress: '10.9.8.2', MACAddress: '02:00:00:00:0a:02'},
  {AdapterName: 'сеть0', CurrentAdapter: null, IPAddress: '10.9.8.1', MACAddress: '02:00:00:00:0a:01'},
];

const ROOT_DESCRIPTION = {
  cls_id: 0,
  cls_name: 'RootScriptableObject',
  methods: ['getNetworkAdapters'],
  properties: {},
  writable_properties: [],
};

function adapterDescription(properties, id) {
  return {cls_id: id, cls_name: 'NetworkAdapter', methods: [], properties, writable_properties: []};
}

// What the page of the full exchange (extension/common/exchange.js) must
// receive, in order, from a fresh host on a machine with these adapters (at
// least two). The page reads the second adapter's MAC address, destroys that
// adapter, asks it for its IP address (no answer may come) and the first adapter
// for its name (this answer must be the next message), then quits, which must
// end the host and so the connection.
function expectedFullExchange(adapters) {
  const listed = adapters.map((properties, index) => adapterDescription(properties, index + 1));
  return [
    {environment: {}, retVal: true, type: 1},
    {...ROOT_DESCRIPTION, query_id: 1, type: 5},
    {
      cls_id: 0,
      method: 'getNetworkAdapters',
      page_tag: 'kept',
      params: null,
      properties: {},
      query_id: 2,
      retVal: listed,
      type: 3,
      writable_properties: [],
    },
    {cls_id: 2, property: 'MACAddress', query_id: 3, type: 9, value: adapters[1].MACAddress},
    {cls_id: 1, property: 'AdapterName', query_id: 5, type: 9, value: adapters[0].AdapterName},
    'disconnected',
  ];
}

// The record holds what was sent as well; only what came back, and in which
// order, is judged. The browser's words for the end of the connection differ.
export function assertFullExchange(record, adapters) {
  assert.ok(Array.isArray(record), `the page returned no record: ${JSON.stringify(record)}`);
  const came = record.filter((event) => !('sent' in event)).map((event) => {
    if ('received' in event) return event.received;
    if ('disconnected' in event) return 'disconnected';
    return event;
  });
  assert.deepStrictEqual(came, expectedFullExchange(adapters),
                         `full exchange as the page saw it:\n${record.map((event) => JSON.stringify(event)).join('\n')}`);
}

// A one-shot create: a host of its own, so the root object is object 0.
export function assertOneShot(result) {
  assert.deepStrictEqual(result, {
    sent: {type: 4, create: 'ComputerInfoCollector', query_id: 7},
    received: {...ROOT_DESCRIPTION, query_id: 7, type: 5},
  });
}

// Every start of the host must have ended by itself with status 0: after the
// quit message, and after the browser closed its input behind a one-shot reply.
export function assertHostsEnded(starts, count) {
  assert.deepStrictEqual(starts.map((start) => start.status), new Array(count).fill(0),
                         `starts of the host: ${JSON.stringify(starts, null, 1)}`);
}

// A message as the host writes it: compact, members in ascending order of their
// names. Holds for ASCII text only.
function hostText(value) {
  if (Array.isArray(value)) return `[${value.map(hostText).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    return `{${Object.keys(value).sort().map((key) => `${JSON.stringify(key)}:${hostText(value[key])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

// The host's log of one start holds "Begin read!", then every request as the
// browser framed it and every reply as the host framed it, in the order they
// crossed, then the entry for how the input ended: "Bay!" after a quit,
// "stdin closed" when the browser closed the channel. Requests are compared as
// JSON (the browser chooses their text); replies by text, which is exactly what
// the host sent the page.
export function assertHostLog(log, exchanged, ending) {
  assert.equal(typeof log, 'string', 'the host left no log although crypto.txt was there');
  assert.ok(log.endsWith('\n'), `the log does not end with a line feed: ${JSON.stringify(log)}`);
  const lines = log.slice(0, -1).split('\n');
  const expected = ['Begin read!'];
  for (const event of exchanged) {
    if ('sent' in event) expected.push({request: event.sent});
    if ('received' in event) expected.push(hostText(event.received));
  }
  expected.push(ending);
  const seen = lines.map((line, index) => {
    const want = expected[index];
    if (want === undefined || typeof want === 'string') return line;
    try {
      return {request: JSON.parse(line)};
    } catch {
      return line;
    }
  });
  assert.deepStrictEqual(seen, expected, `the host's log:\n${log}`);
}
