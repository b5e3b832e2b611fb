#pragma once

#include <json/json.h>

#include <map>
#include <new>
#include <string>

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
    CNPVariant argument(value);
    return propsProc(kProcSet, name, argument);
  }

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
      result[name] = value.m_value;
      if (operations.count(kProcSet)) writableNames.append(name);
    }
    if (!result.empty()) writable = writableNames;
    return result;
  }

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
    description[kNameMethods] = methods;
    Json::Value writable(Json::arrayValue);
    description[kNameProperties] = getAllProps(writable);
    description[kNameWritableProperties] = writable;
    return description;
  }

  bool Invoke(std::string const& name, Json::Value& params, CNPVariant& result) override {
    m_method = name;
    m_errorNum = 0;
    std::string error;
    bool answered = false;
    try {
      answered = methodsProc(kProcCall, name, params, result);
    } catch (std::bad_alloc const&) {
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
    Json::Value const type = request.get(kNameType, Json::Value());
    Json::Value const queryId = request.get(kNameQueryId, Json::Value());
    detectPermissionContext(request);
    std::uint32_t query = 0;
    if (json_kinds::numericToUInt32(queryId, query)) my_query_count = query;

    // The argument classes read the request through a value holder; lending it the request
    // saves a copy of every request.
    CNPVariant container;
    container.m_value.swap(request);
    struct GiveBack {
      Json::Value& owner;
      Json::Value& lent;
      ~GiveBack() { owner.swap(lent); }
    } giveBack{request, container.m_value};

    switch (type.asInt()) {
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
    Json::Value reply(message);
    reply[kNameType] = type;
    switch (type) {
      case kMsgMethodReply: {
        reply[kNameClsId] = m_id;
        reply[kNameMethName] = name;
        reply[kNameRetVal] = value;
        Json::Value writable(Json::arrayValue);
        reply[kNameProperties] = getAllProps(writable);
        reply[kNameWritableProperties] = writable;
        break;
      }
      case kMsgObjectDescription:
        reply = value;
        reply[kNameType] = type;
        break;
      case kMsgPropertyReply:
        reply[kNameClsId] = m_id;
        reply[kNamePropValue] = value;
        break;
      case kMsgEvent:
        reply[kNameClsId] = m_id;
        reply[kNameQueryId] = ++my_query_count;
        reply[kNameData] = message;
        break;
      case kMsgPageCall:
        reply[kNameClsId] = m_id;
        reply[kNameQueryId] = ++my_query_count;
        reply[kNameMethName] = name;
        reply[kNameParams] = message;
        break;
      default:
        break;
    }
    write_message(compactJson(reply));
  }

 protected:
  PropertyTable m_properties;

 private:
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
      request[kNameParams] = params.m_value.m_value;
      sendMsg(method.m_utf8, request, result.m_value, kMsgMethodReply);
    }
  }

  void describe(Json::Value const& request) {
    Json::Value description = toJson();
    description[kNameType] = kMsgObjectDescription;
    Json::Value const* queryId = json_kinds::findMember(request, kNameQueryId);
    if (queryId && !json_kinds::isEmpty(*queryId)) description[kNameQueryId] = *queryId;
    sendMsg("", request, description, kMsgObjectDescription);
  }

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

  void getProperty(CNPVariant const& container) {
    Json::Value const& request = container.m_value;
    StringArg property;
    property.init(container, kNamePropName);
    if (!property.m_valid) throw invalid_args();
    if (!HasProperty(property.m_utf8)) return;
    CNPVariant value;
    if (GetProperty(property.m_utf8, value)) {
      sendMsg(property.m_utf8, request, value.m_value, kMsgPropertyReply);
    }
  }
};
