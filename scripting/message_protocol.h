/*
 * Sets out the vocabulary of the messages: member names, size limits for replies and the numbers
 * of the message types. The names are only declared here and get their text in
 * message_protocol.cc, while the limits and numbers are compile-time constants.
 */
#pragma once

#include <cstddef>

// Member names of the messages between the page and the host.
extern char const* const kNameType;
extern char const* const kNameClsId;
extern char const* const kNameQueryId;
extern char const* const kNameClsName;
extern char const* const kNameRetVal;
extern char const* const kNameParams;
extern char const* const kNameErrorNum;
extern char const* const kNameErrorDescr;
extern char const* const kNameVersion;
extern char const* const kNameUserAgent;
extern char const* const kNameMethods;
extern char const* const kNameProperties;
extern char const* const kNameWritableProperties;
extern char const* const kNamePropName;
extern char const* const kNamePropValue;
extern char const* const kNameMethName;
extern char const* const kNameCreate;
extern char const* const kNameData;
extern char const* const kNameDestroy;
extern char const* const kNameChunkNum;
extern char const* const kNameChunkCount;
extern char const* const kNameChunkData;
extern char const* const kNameEnviroment;
extern char const* const kNamePermReq;
extern char const* const kNameContext;

// The longest reply text sent as one message; longer replies travel as chunks of kLenChunk bytes.
constexpr std::size_t kMaxLenMessage = 1048566;
// This is 102390 bytes below kMaxLenMessage. A reply of 2000000 bytes makes three chunks, two of
// 946176 bytes and a last one of 107648.
constexpr std::size_t kLenChunk = 946176;

// Each value is written out, so adding or moving a line does not renumber the others; 7, 14 and 16
// have no name. With int as the fixed base, a cast from a number without a name is still defined,
// so a switch needs a default.
enum MessageType : int {
  kMsgHandshake = 0,
  kMsgHandshakeReply = 1,
  kMsgMethodCall = 2,
  kMsgMethodReply = 3,
  kMsgCreate = 4,
  kMsgObjectDescription = 5,
  kMsgPropertySet = 6,
  kMsgPropertyGet = 8,
  kMsgPropertyReply = 9,
  kMsgDestroy = 10,
  kMsgError = 11,
  kMsgQuit = 12,
  kMsgEvent = 13,
  kMsgPageCall = 15,
  kMsgChunk = 17,
};
