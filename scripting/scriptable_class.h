/*
 * Routes a decoded request to the properties and methods of one object and writes the replies as
 * JSON. translateMsg picks a handler by message type; the handlers reach the dispatchers propsProc
 * and methodsProc through HasProperty, GetProperty, SetProperty and Invoke. Results return through
 * sendMsg, which builds the reply on the request itself, except for object descriptions, and ends
 * in write_message. The static my_query_count links these steps: translateMsg stores the request's
 * query id there, and errors, events and chunked replies use it.
 */
#pragma once

#include <json/json.h>

#include <map>
#include <new>
#include <string>
#include <utility>

#include "scripting/args.h"
#include "scripting/exceptions.h"
#include "scripting/json_kinds.h"
#include "scripting/json_text.h"
#include "scripting/message_protocol.h"
#include "scripting/scriptable_class_base.h"

// Turns the requests addressed to an object of class T into calls of T's generated dispatchers,
// and builds the replies that carry results.
template <typename T>
class ScriptableClass : public ScriptableClassBase {
 public:
  using Accessor = void (T::*)(CNPVariant&);
  using PropertyTable = std::map<std::string, std::map<int, Accessor>>;

  bool HasProperty(std::string const& name) override {
    m_property = name;
    CNPVariant unused;
    return propsProc(kProcHas, name, unused);
  }

  bool GetProperty(std::string const& name, CNPVariant& value) override {
    m_property = name;
    return propsProc(kProcCall, name, value);
  }

  bool SetProperty(std::string const& name, CNPVariant const& value) override {
    m_property = name;
    // propsProc takes its value by non-const reference, so it gets a separate argument.
    CNPVariant argument(value);
    return propsProc(kProcSet, name, argument);
  }

  // Reads each property in m_properties through its getter and collects the names that also have a
  // kProcSet entry. If a can be read and set and b only read, the result holds a and b, and
  // writable becomes ["a"]. Without properties, writable keeps what the caller put there, so the
  // callers here pass an empty array.
  Json::Value getAllProps(Json::Value& writable) override {
    Json::Value result(Json::objectValue);
    Json::Value writableNames(Json::arrayValue);
    for (auto const& [name, operations] : m_properties) {
      CNPVariant value;
      try {
        GetProperty(name, value);
      } catch (...) {
        // A getter's failure leaves the property null (or what it wrote before failing).
      }
      result[name] = std::move(value.m_value);
      if (operations.count(kProcSet)) writableNames.append(name);
    }
    if (!result.empty()) writable = std::move(writableNames);
    return result;
  }

  // Names the object does not have are skipped. A setter that throws ends the loop, and the names
  // handled before it stay applied.
  void setAllProps(Json::Value const& values) override {
    if (!json_kinds::isObject(values)) return;
    for (std::string const& name : values.getMemberNames()) {
      if (HasProperty(name)) SetProperty(name, CNPVariant(values[name]));
    }
  }

  Json::Value toJson() override {
    Json::Value description(Json::objectValue);
    description[kNameClsId] = m_id;
    description[kNameClsName] = m_className;
    Json::Value methods(Json::arrayValue);
    for (std::string const& name : m_methods) methods.append(name);
    description[kNameMethods] = std::move(methods);
    Json::Value writable(Json::arrayValue);
    description[kNameProperties] = getAllProps(writable);
    description[kNameWritableProperties] = std::move(writable);
    return description;
  }

  // An exception leaves answered false, so callMethod adds no method reply to the error message.
  // m_errorNum is cleared first so that sendError does not report a number left by an earlier
  // call.
  bool Invoke(std::string const& name, Json::Value& params, CNPVariant& result) override {
    m_method = name;
    m_errorNum = 0;
    std::string error;
    bool answered = false;
    try {
      answered = methodsProc(kProcCall, name, params, result);
    } catch (std::bad_alloc const&) {
      // The multibyte text conversion also throws bad_alloc for text it cannot convert, so that
      // case gets this message too.
      error = "Out of memory";
    } catch (lib_exception const& e) {
      error = e.what();
    } catch (...) {
      error = "Unknown error";
    }
    if (!error.empty()) sendError(error);
    return answered;
  }

  void translateMsg(Json::Value& request) override {
    Json::Value const& type = memberOrNull(request, kNameType);
    Json::Value const& queryId = memberOrNull(request, kNameQueryId);
    detectPermissionContext(request);
    std::uint32_t query = 0;
    // When the query id does not convert, the previous one stays in place for later messages.
    if (json_kinds::numericToUInt32(queryId, query)) my_query_count = query;
    int const operation = type.asInt();

    // The argument classes read the request through a value holder; lending it the request
    // saves a copy of every request.
    CNPVariant container;
    container.m_value.swap(request);
    // Swaps the request back on every way out, including the invalid_args a handler throws.
    // Handlers may have moved parts out of it by then, so the caller must not rely on its content.
    struct GiveBack {
      Json::Value& owner;
      Json::Value& lent;
      ~GiveBack() { owner.swap(lent); }
    } giveBack{request, container.m_value};

    switch (operation) {
      case kMsgMethodCall:
        callMethod(container);
        break;
      case kMsgCreate:
        describe(container.m_value);
        break;
      case kMsgPropertySet:
        setProperty(container);
        break;
      case kMsgPropertyGet:
        getProperty(container);
        break;
      case kMsgDestroy:
        break;
      default:
        sendError("Invalid operation");
        break;
    }
    clearPermissionContext();
  }

  virtual void sendMsg(std::string const& name, Json::Value const& message,
                       Json::Value const& value, int type) {
    // The temporaries select the overload below; passing the references on would call this
    // function again without end.
    sendMsg(name, Json::Value(message), Json::Value(value), type);
  }

  // The same reply made of the message and the value themselves: a reply is built from the
  // request it answers, which nothing reads afterwards, so the replies of the runtime move
  // their request and their result into it instead of copying them.
  void sendMsg(std::string const& name, Json::Value&& message, Json::Value&& value, int type) {
    Json::Value reply(std::move(message));
    // Events and page calls carry the message as it came, besides its own members.
    Json::Value carried;
    // Copied before the type is written, so the carried message lacks the members added to the
    // reply.
    if (type == kMsgEvent || type == kMsgPageCall) carried = reply;
    reply[kNameType] = type;
    switch (type) {
      case kMsgMethodReply: {
        reply[kNameClsId] = m_id;
        reply[kNameMethName] = name;
        reply[kNameRetVal] = std::move(value);
        // Read after the method has run, so the page gets the values the call changed.
        Json::Value writable(Json::arrayValue);
        reply[kNameProperties] = getAllProps(writable);
        reply[kNameWritableProperties] = std::move(writable);
        break;
      }
      case kMsgObjectDescription:
        reply = std::move(value);
        reply[kNameType] = type;
        break;
      case kMsgPropertyReply:
        reply[kNameClsId] = m_id;
        reply[kNamePropValue] = std::move(value);
        break;
      case kMsgEvent:
        reply[kNameClsId] = m_id;
        // The counter moves first: from 7 the event gets 8, and write_message then puts the same 8
        // on any chunks.
        reply[kNameQueryId] = ++my_query_count;
        reply[kNameData] = std::move(carried);
        break;
      case kMsgPageCall:
        reply[kNameClsId] = m_id;
        reply[kNameQueryId] = ++my_query_count;
        reply[kNameMethName] = name;
        reply[kNameParams] = std::move(carried);
        break;
      default:
        break;
    }
    write_message(compactJson(reply));
  }

 protected:
  // Keyed by name, then by ProcOperation; an entry under kProcSet marks the property as writable.
  PropertyTable m_properties;

 private:
  // What get() gives without the copy: the member, or null where get() would give its default.
  static Json::Value const& memberOrNull(Json::Value const& request, char const* name) {
    static Json::Value const kNull;
    Json::Value const* member = request.find(name, name + std::char_traits<char>::length(name));
    return member ? *member : kNull;
  }

  // Applies the page's property values before the call so that the method sees them; they stay
  // applied even if the arguments then prove invalid.
  void callMethod(CNPVariant& container) {
    Json::Value& request = container.m_value;
    Json::Value const* properties = json_kinds::findMember(request, kNameProperties);
    if (properties && json_kinds::isObject(*properties) && !properties->empty()) {
      setAllProps(*properties);
    }
    StringArg method;
    ArrayArg params;
    method.init(container, kNameMethName);
    params.init(container, kNameParams);
    if (!method.m_valid || !params.m_valid) throw invalid_args();

    CNPVariant result;
    if (Invoke(method.m_utf8, params.m_value.m_value, result)) {
      // The method gets the parameters by reference and may change them, so the reply carries them
      // back.
      request[kNameParams] = std::move(params.m_value.m_value);
      sendMsg(method.m_utf8, std::move(request), std::move(result.m_value), kMsgMethodReply);
    }
  }

  void describe(Json::Value& request) {
    Json::Value description = toJson();
    description[kNameType] = kMsgObjectDescription;
    // sendMsg drops the request in favour of the description, so the query id must be copied over
    // to reach the page.
    Json::Value const* queryId = json_kinds::findMember(request, kNameQueryId);
    if (queryId && !json_kinds::isEmpty(*queryId)) description[kNameQueryId] = *queryId;
    sendMsg("", std::move(request), std::move(description), kMsgObjectDescription);
  }

  // Sends no reply. An unknown property is ignored even when the value is missing; a known one
  // needs a value.
  void setProperty(CNPVariant const& container) {
    StringArg property;
    VariantArg value;
    property.init(container, kNamePropName);
    value.init(container, kNamePropValue);
    if (!property.m_valid) throw invalid_args();
    if (HasProperty(property.m_utf8)) {
      if (!value.m_valid) throw invalid_args();
      SetProperty(property.m_utf8, value.m_value);
    }
  }

  void getProperty(CNPVariant& container) {
    Json::Value& request = container.m_value;
    StringArg property;
    property.init(container, kNamePropName);
    if (!property.m_valid) throw invalid_args();
    // An unknown property gets no reply, nor does a getter that returns false.
    if (!HasProperty(property.m_utf8)) return;
    CNPVariant value;
    if (GetProperty(property.m_utf8, value)) {
      sendMsg(property.m_utf8, std::move(request), std::move(value.m_value), kMsgPropertyReply);
    }
  }
};
