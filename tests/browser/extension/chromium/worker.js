// Present so that the test run can see the extension start; the exchange runs on
// the extension page.
