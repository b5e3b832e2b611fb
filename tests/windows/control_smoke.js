// Run by control_smoke.sh under cscript. Wine's cscript prints nothing and exits 0 when a script
// fails, so every outcome is an explicit exit code:
//   0 the expectation held, 1 it did not (the reason is printed), 2 an unexpected error.
// The argument says what is expected: "present" (the control is registered: list the adapters)
// or "absent" (it was unregistered: it cannot be created).
var expected = WScript.Arguments.length > 0 ? WScript.Arguments(0) : "present";

function fail(reason) {
  WScript.Echo("FAIL " + reason);
  WScript.Quit(1);
}

var manager = null;
try {
  manager = new ActiveXObject("VantrelIE.StlVantrelManagerIE011");
} catch (e) {
  if (expected == "absent") {
    WScript.Echo("absent");
    WScript.Quit(0);
  }
  fail("cannot create the manager: " + e.number + " " + e.description);
}
if (expected == "absent") fail("the manager was created after unregistration");

try {
  var adapters = new VBArray(manager.getAdapters()).toArray();
  var macText = /^[0-9a-f]{2}(:[0-9a-f]{2}){5}$/;
  for (var i = 0; i < adapters.length; i++) {
    var adapter = adapters[i];
    var name = adapter.getName();
    var mac = adapter.getMACAddress();
    var ip = adapter.getIPAddress();
    if (typeof name != "string" || name.length == 0) fail("adapter " + i + " has no name");
    if (!macText.test(mac)) fail("adapter " + i + " has MAC text '" + mac + "'");
    if (typeof ip != "string") fail("adapter " + i + " has no IP text");
    WScript.Echo("adapter " + name + " | " + mac + " | " + ip);
  }
  WScript.Echo("listed");
  WScript.Quit(0);
} catch (e) {
  WScript.Echo("ERROR " + e.number + " " + e.description);
  WScript.Quit(2);
}
