// The control's standard-stream side of the writer: nothing. The control lives in someone
// else's process (a browser, a script host), whose standard streams are not its to take or to
// close, and it never writes frames, so its private stream stays empty.
#include "scripting/msg_writer.h"

void MsgWriter::switchStdout() {}
