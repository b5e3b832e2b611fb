// Runs both conversations as soon as the browser starts the extension and hands
// the record to the test run on the browser's standard output (dump), one line
// marked so that the run can find it among the browser's own output.
'use strict';

(async () => {
  let result;
  try {
    result = {fullExchange: await vantrelFullExchange(), oneShot: await vantrelOneShot()};
  } catch (error) {
    result = {scriptError: String(error?.stack ?? error)};
  }
  dump(`VANTREL-RESULT ${JSON.stringify(result)}\n`);
})();
