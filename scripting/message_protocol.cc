/*
 * Holds the text of each member name in one place, so that code building a message and code
 * reading one share a spelling.
 */
#include "scripting/message_protocol.h"

// A const at namespace scope is local to its file unless an extern declaration comes first. The
// header included above supplies those, so a new name needs a line there as well.
char const* const kNameType = "type";
char const* const kNameClsId = "cls_id";
char const* const kNameQueryId = "query_id";
char const* const kNameClsName = "cls_name";
char const* const kNameRetVal = "retVal";
char const* const kNameParams = "params";
char const* const kNameErrorNum = "error_num";
char const* const kNameErrorDescr = "error_descr";
char const* const kNameVersion = "version";
char const* const kNameUserAgent = "userAgent";
char const* const kNameMethods = "methods";
char const* const kNameProperties = "properties";
char const* const kNameWritableProperties = "writable_properties";
char const* const kNamePropName = "property";
char const* const kNamePropValue = "value";
char const* const kNameMethName = "method";
char const* const kNameCreate = "create";
char const* const kNameData = "data";
char const* const kNameDestroy = "destroy";
char const* const kNameChunkNum = "num";
char const* const kNameChunkCount = "count";
char const* const kNameChunkData = "chunk";
// Identifier and text are spelled differently here; only the text is part of a message.
char const* const kNameEnviroment = "environment";
char const* const kNamePermReq = "methodPermissionRequests";
char const* const kNameContext = "context";
