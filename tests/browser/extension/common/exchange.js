// What a page of the product does with the host, as one fixed scenario that
// records every message both ways. The test run reads the record and judges it;
// nothing here decides whether the host is right.
'use strict';

const vantrelApi = globalThis.browser ?? globalThis.chrome;
const VANTREL_HOST = 'com.orvo.vantrel';

// A port that queues what the host sends, so that each step can wait for the
// next message, or learn that none came, or that the host went away.
class HostPort {
  constructor(hostName) {
    this.queue = [];
    this.waiter = null;
    this.disconnectError = undefined;
    this.port = vantrelApi.runtime.connectNative(hostName);
    this.port.onMessage.addListener((message) => {
      this.queue.push(message);
      this.wake();
    });
    this.port.onDisconnect.addListener((port) => {
      const error = port.error ?? vantrelApi.runtime.lastError;
      this.disconnectError = error ? String(error.message ?? error) : '';
      this.wake();
    });
  }

  wake() {
    if (this.waiter !== null) {
      const resolve = this.waiter;
      this.waiter = null;
      resolve();
    }
  }

  send(message) {
    this.port.postMessage(message);
  }

  // Resolves with {message}, {disconnected: text} or {silence: true}.
  async next(timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (this.queue.length > 0) {
        return {message: this.queue.shift()};
      }
      if (this.disconnectError !== undefined) {
        return {disconnected: this.disconnectError};
      }
      const left = deadline - Date.now();
      if (left <= 0) {
        return {silence: true};
      }
      await new Promise((resolve) => {
        this.waiter = resolve;
        setTimeout(resolve, left);
      });
      this.waiter = null;
    }
  }
}

// One connection for a whole page session: handshake, create, list, read one
// property, destroy that adapter, show that it is gone while another still
// answers, then quit. Returns the record of the conversation.
async function vantrelFullExchange(replyTimeoutMs = 10000) {
  const record = [];
  const host = new HostPort(VANTREL_HOST);
  const send = (message) => {
    record.push({sent: message});
    host.send(message);
  };
  const receive = async () => {
    const event = await host.next(replyTimeoutMs);
    record.push(event.message !== undefined ? {received: event.message} : event);
    return event.message;
  };

  try {
    send({type: 0, version: '1.0.0.1', userAgent: navigator.userAgent, environment: {}});
    if ((await receive()) === undefined) return record;

    send({type: 4, create: 'ComputerInfoCollector', query_id: 1});
    const root = await receive();
    if (root === undefined) return record;

    send({type: 2, cls_id: root.cls_id, method: 'getNetworkAdapters', params: [], query_id: 2,
          page_tag: 'kept'});
    const list = await receive();
    if (list === undefined || !Array.isArray(list.retVal) || list.retVal.length < 2) return record;

    // The second adapter, so that an id taken from the wrong entry shows.
    const chosen = list.retVal[1];
    const other = list.retVal[0];
    send({type: 8, cls_id: chosen.cls_id, property: 'MACAddress', query_id: 3});
    if ((await receive()) === undefined) return record;

    send({type: 10, destroy: chosen.cls_id});
    // The destroyed adapter must stay silent; the reply that comes next must be
    // the one for the adapter that is still there.
    send({type: 8, cls_id: chosen.cls_id, property: 'IPAddress', query_id: 4});
    send({type: 8, cls_id: other.cls_id, property: 'AdapterName', query_id: 5});
    if ((await receive()) === undefined) return record;

    send({type: 12});
    await receive();
    return record;
  } finally {
    if (host.disconnectError === undefined) {
      host.port.disconnect();
    }
  }
}

// One request through the one-shot channel: the browser starts a host for it,
// waits for one reply and closes the host's input.
async function vantrelOneShot() {
  const request = {type: 4, create: 'ComputerInfoCollector', query_id: 7};
  try {
    const reply = await vantrelApi.runtime.sendNativeMessage(VANTREL_HOST, request);
    return {sent: request, received: reply};
  } catch (error) {
    return {sent: request, error: String(error?.message ?? error)};
  }
}
