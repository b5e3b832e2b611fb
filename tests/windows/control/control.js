// The control as a page's script sees it, under cscript: cscript control.js CASE. Each case prints
// what it reads and the driver compares the lines. Wine's cscript prints nothing and exits 0 when
// a script fails, so every error is caught, printed and turned into a non-zero exit code.
var MANAGER = "VantrelIE.StlVantrelManagerIE011";
var ADAPTER = "VantrelIE.StlAdapterInfoIE";
var GETTERS = ["getName", "getMACAddress", "getIPAddress"];

function hex(number) {
  return (number >>> 0).toString(16);
}

// Non-ASCII and control characters as \uXXXX, so that the console's code page cannot change them;
// a value that is not a string shows its type instead.
function show(text) {
  if (typeof text != "string") return "<" + typeof text + ">";
  return text.replace(/[^\x20-\x7e]/g, function (c) {
    return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
  });
}

function describe(adapter) {
  var fields = [typeof adapter];
  for (var i = 0; i < GETTERS.length; i++) fields.push(show(adapter[GETTERS[i]]()));
  return fields.join("|");
}

// What each of a set of adapters reads as, a getter's error included.
function reading(adapters) {
  var texts = [];
  for (var name in adapters) {
    try {
      texts.push(name + ":" + describe(adapters[name]));
    } catch (e) {
      texts.push(name + ":error " + hex(e.number));
    }
  }
  return texts.join(" ");
}

// A SAFEARRAY cannot be given to typeof (it throws), so it is only ever read through VBArray.
function printList(result) {
  var array = new VBArray(result);
  WScript.Echo("dimensions " + array.dimensions() + " lbound " + array.lbound(1) + " ubound " +
               array.ubound(1));
  var items = array.toArray();
  for (var i = 0; i < items.length; i++) WScript.Echo(describe(items[i]));
}

var cases = {
  // The list, through both ProgIDs.
  adapters: function () {
    var progids = [MANAGER, MANAGER + ".1"];
    for (var i = 0; i < progids.length; i++) {
      WScript.Echo(progids[i]);
      printList(new ActiveXObject(progids[i]).getAdapters());
    }
  },

  // An adapter outlives the list it came in, a second list and the manager.
  lifetime: function () {
    var manager = new ActiveXObject(MANAGER);
    var first = manager.getAdapters();
    var kept = new VBArray(first).getItem(0);
    var second = manager.getAdapters();
    printList(second);
    first = null;
    second = null;
    manager = null;
    CollectGarbage();
    WScript.Echo("kept " + describe(kept));
  },

  // An adapter object made directly has no record behind it; the host must survive its getters.
  bare: function () {
    var bare = new ActiveXObject(ADAPTER);
    for (var i = 0; i < GETTERS.length; i++) {
      try {
        WScript.Echo(GETTERS[i] + " ok:" + show(bare[GETTERS[i]]()));
      } catch (e) {
        WScript.Echo(GETTERS[i] + " error:" + hex(e.number));
      }
    }
    WScript.Echo("survived");
  },

  // What serves only the control's own code is not there for a script: each call throws, both
  // adapters read as before, and the host lives on.
  refused: function () {
    var adapters = {
      listed: new VBArray(new ActiveXObject(MANAGER).getAdapters()).getItem(0),
      bare: new ActiveXObject(ADAPTER)
    };
    var calls = {
      "init(0)": function (adapter) { adapter.init(0); },
      "init(0x41414140)": function (adapter) { adapter.init(0x41414140); },
      "get()": function (adapter) { adapter.get(); }
    };
    var before = reading(adapters);
    for (var target in adapters) {
      for (var call in calls) {
        var outcome = "returned";
        try {
          calls[call](adapters[target]);
        } catch (e) {
          outcome = "threw " + hex(e.number);
        }
        var after = reading(adapters);
        WScript.Echo(target + "." + call + " " + outcome + ", " +
                     (after == before ? "both as before" : "now " + after));
      }
    }
    WScript.Echo("survived");
  },

  // The control must leave the host's standard output as it found it.
  stdout: function () {
    new ActiveXObject(MANAGER).getAdapters();
    WScript.Echo("line after getAdapters");
  },

  // A machine without Ethernet or 802.11 adapters.
  empty: function () {
    printList(new ActiveXObject(MANAGER).getAdapters());
  },

  // Nothing of the control: makes cscript register its own type library before the cases run.
  warmup: function () {
    WScript.Echo("ready");
  }
};

var code = 0;
try {
  var name = WScript.Arguments.length > 0 ? WScript.Arguments(0) : "";
  if (!cases.hasOwnProperty(name)) throw new Error("no case '" + name + "'");
  cases[name]();
} catch (e) {
  WScript.Echo("error " + hex(e.number) + " " + e.message);
  code = 1;
}
WScript.Quit(code);
