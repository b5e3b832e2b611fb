/*
 * Turns a registry script into registry changes. Run expands the placeholders, splits the text
 * into tokens and lets Parser build one Node tree for each root key; the same trees then go to
 * Register, which writes from the parent down, or to Unregister, which removes from the children
 * up. RunResource only fetches and converts the text before calling Run. Errors in the script come
 * back as kSyntaxError, failures of the registry as the HRESULT of the Win32 code.
 */
#include "iecontrol/atl/atl_registrar.h"

#include <cwctype>
#include <vector>

#include "iecontrol/atl/atl_reg_key.h"

namespace atl {
namespace {

// ATL's registrar answers a script it cannot read with this code; so does this one.
HRESULT const kSyntaxError = DISP_E_EXCEPTION;

// Compares by code unit without regard to case or locale. The length of b is given as -1, so b
// must be null-terminated.
bool SameText(std::wstring const& a, wchar_t const* b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

// A quoted word never matches in Is, so '}' or 'Delete' in quotes can serve as a name or value
// while the bare word is syntax.
struct Token {
  std::wstring text;
  bool quoted = false;
  bool Is(wchar_t const* word) const { return !quoted && SameText(text, word); }
};

// Words are separated by white space; a quoted word may hold any character, '' standing for '.
bool Tokenize(std::wstring const& script, std::vector<Token>& tokens) {
  // Only white space ends an unquoted word, so braces and = must stand apart: "HKCR {" gives two
  // tokens, "HKCR{" gives one.
  std::size_t at = 0;
  while (true) {
    while (at < script.size() && std::iswspace(script[at])) ++at;
    if (at == script.size()) return true;
    Token token;
    if (script[at] == L'\'') {
      token.quoted = true;
      ++at;
      while (true) {
        // The script ended inside a quoted word.
        if (at == script.size()) return false;
        if (script[at] == L'\'') {
          // A doubled quote is tested before a closing one: 'it''s' yields it's as a single token.
          if (at + 1 < script.size() && script[at + 1] == L'\'') {
            token.text += L'\'';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        token.text += script[at++];
      }
    } else {
      while (at < script.size() && !std::iswspace(script[at])) token.text += script[at++];
    }
    tokens.push_back(std::move(token));
  }
}

// A key or a named value of the script. For a key, hasData tells whether its default value is to
// be set; without it the default value is left alone.
struct Node {
  bool isValue = false;
  bool noRemove = false;
  bool forceRemove = false;
  bool deleteKey = false;
  std::wstring name;
  bool hasData = false;
  DWORD type = REG_SZ;
  std::vector<BYTE> data;
  std::vector<Node> children;
};

// Walks the tokens once, by recursive descent with one token of lookahead. It refers to the
// caller's vector and hands out pointers into it, so that vector must outlive the parser and stay
// unchanged.
class Parser {
 public:
  explicit Parser(std::vector<Token> const& tokens) : m_tokens(tokens) {}

  bool AtEnd() const { return m_at == m_tokens.size(); }
  // At the end this returns null without moving, so calling it again there is harmless.
  Token const* Next() { return AtEnd() ? nullptr : &m_tokens[m_at++]; }
  Token const* Peek() const { return AtEnd() ? nullptr : &m_tokens[m_at]; }

  // Keys and values up to the closing brace, which is consumed.
  bool ParseBody(std::vector<Node>& nodes) {
    while (true) {
      Token const* token = Next();
      if (!token) return false;
      if (token->Is(L"}")) return true;
      Node node;
      // Flags may come in any order and number before the name; the loop leaves token at the first
      // word that is not a flag.
      while (token->Is(L"NoRemove") || token->Is(L"ForceRemove") || token->Is(L"Delete")) {
        if (token->Is(L"NoRemove")) node.noRemove = true;
        if (token->Is(L"ForceRemove")) node.forceRemove = true;
        if (token->Is(L"Delete")) node.deleteKey = true;
        token = Next();
        if (!token) return false;
      }
      if (token->Is(L"val")) {
        node.isValue = true;
        token = Next();
        if (!token) return false;
        node.name = token->text;
        Token const* equals = Next();
        if (!equals || !equals->Is(L"=") || !ParseData(node)) return false;
      } else {
        if (token->Is(L"{") || token->Is(L"}") || token->Is(L"=")) return false;
        node.name = token->text;
        // Data and body are both optional, so the next token is only peeked at: if it is neither =
        // nor {, it belongs to the next entry and must stay unread.
        Token const* after = Peek();
        if (after && after->Is(L"=")) {
          Next();
          if (!ParseData(node)) return false;
          after = Peek();
        }
        if (after && after->Is(L"{")) {
          Next();
          if (!ParseBody(node.children)) return false;
        }
      }
      nodes.push_back(std::move(node));
    }
  }

 private:
  // Reads the type letter and the value after an =, and stores the value as the raw bytes that the
  // registry call takes.
  bool ParseData(Node& node) {
    Token const* type = Next();
    Token const* value = Next();
    if (!type || !value || type->quoted) return false;
    node.hasData = true;
    if (type->Is(L"s") || type->Is(L"e")) {
      node.type = type->Is(L"s") ? REG_SZ : REG_EXPAND_SZ;
      auto const* bytes = reinterpret_cast<BYTE const*>(value->text.c_str());
      // The terminating null is part of the stored data: "ab" takes (2 + 1) * 2 = 6 bytes.
      node.data.assign(bytes, bytes + (value->text.size() + 1) * sizeof(wchar_t));
      return true;
    }
    if (type->Is(L"d")) {
      wchar_t* end = nullptr;
      // Base 0 lets the prefix choose: "16" and "0x10" both give 16, while "010" is octal and
      // gives 8.
      unsigned long number = std::wcstoul(value->text.c_str(), &end, 0);
      // The empty text needs its own test, because end then already points at the terminator and
      // the second test would pass.
      if (value->text.empty() || *end != L'\0') return false;
      auto word = static_cast<DWORD>(number);
      auto const* bytes = reinterpret_cast<BYTE const*>(&word);
      node.type = REG_DWORD;
      node.data.assign(bytes, bytes + sizeof word);
      return true;
    }
    if (type->Is(L"b")) {
      std::wstring const& hex = value->text;
      if (hex.size() % 2) return false;
      node.type = REG_BINARY;
      // Two digits make one byte, so "0aff" becomes 0A FF.
      for (std::size_t at = 0; at < hex.size(); at += 2) {
        wchar_t pair[3] = {hex[at], hex[at + 1], L'\0'};
        wchar_t* end = nullptr;
        unsigned long byte = std::wcstoul(pair, &end, 16);
        // The end test catches a bad second digit. The first needs iswxdigit, since wcstoul would
        // accept a leading space or sign, as in "+5".
        if (*end != L'\0' || !std::iswxdigit(pair[0])) return false;
        node.data.push_back(static_cast<BYTE>(byte));
      }
      return true;
    }
    return false;
  }

  std::vector<Token> const& m_tokens;
  std::size_t m_at = 0;
};

HKEY RootKey(std::wstring const& name) {
  struct Root {
    wchar_t const* shortName;
    wchar_t const* longName;
    HKEY key;
  };
  static Root const roots[] = {
      {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {L"HKU", L"HKEY_USERS", HKEY_USERS},
      {L"HKCC", L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  for (Root const& root : roots) {
    if (SameText(name, root.shortName) || SameText(name, root.longName)) return root.key;
  }
  return nullptr;
}

// Tells "already gone" from a real failure, so that deleting what does not exist counts as
// success.
bool Missing(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

LSTATUS SetData(HKEY key, wchar_t const* name, Node const& node) {
  return RegSetValueExW(key, name, 0, node.type, node.data.data(),
                        static_cast<DWORD>(node.data.size()));
}

HRESULT Register(HKEY parent, std::vector<Node> const& nodes) {
  for (Node const& node : nodes) {
    if (node.isValue) {
      LSTATUS status = SetData(parent, node.name.c_str(), node);
      if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
      continue;
    }
    // Deletion comes before creation, so a ForceRemove key starts out empty. A Delete key is not
    // created again, and its children are not looked at.
    if (node.deleteKey || node.forceRemove) {
      // With a subkey name, the key itself goes too.
      LSTATUS status = RegDeleteTreeW(parent, node.name.c_str());
      if (status != ERROR_SUCCESS && !Missing(status)) return HRESULT_FROM_WIN32(status);
      if (node.deleteKey) continue;
    }
    RegKey key;
    // Opens the key if it exists, so values and subkeys that the script does not mention survive.
    LSTATUS status = RegCreateKeyExW(parent, node.name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                     nullptr, key.Out(), nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    if (node.hasData) {
      // A null name addresses the key's default value.
      status = SetData(key.get(), nullptr, node);
      if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    }
    HRESULT result = Register(key.get(), node.children);
    if (FAILED(result)) return result;
  }
  return S_OK;
}

// Undoes a tree depth first: the children go before their parent, so that the count of subkeys
// shows only what the script did not remove.
HRESULT Unregister(HKEY parent, std::vector<Node> const& nodes) {
  for (Node const& node : nodes) {
    if (node.isValue) {
      LSTATUS status = RegDeleteValueW(parent, node.name.c_str());
      if (status != ERROR_SUCCESS && !Missing(status)) return HRESULT_FROM_WIN32(status);
      continue;
    }
    if (node.deleteKey) continue;
    // Declared outside the block because the count is needed after the block's end has closed the
    // key's handle.
    DWORD subkeys = 0;
    {
      RegKey key;
      LSTATUS status = RegOpenKeyExW(parent, node.name.c_str(), 0, KEY_READ | KEY_WRITE, key.Out());
      if (Missing(status)) continue;
      if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
      // Runs for NoRemove keys too: the flag keeps the key itself, not what the script lists below
      // it.
      HRESULT result = Unregister(key.get(), node.children);
      if (FAILED(result)) return result;
      status = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr);
      if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    }
    // A key that holds keys of someone else's stays.
    if (node.noRemove || subkeys != 0) continue;
    LSTATUS status = RegDeleteKeyW(parent, node.name.c_str());
    if (status != ERROR_SUCCESS && !Missing(status)) return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}

}  // namespace

// Copies the text between placeholders unchanged. Inserted text is not searched again, so a % in a
// replacement's value stays as it is.
bool CRegistrar::Expand(std::wstring const& script, std::wstring& expanded) const {
  expanded.clear();
  std::size_t at = 0;
  while (at < script.size()) {
    std::size_t percent = script.find(L'%', at);
    if (percent == std::wstring::npos) {
      expanded.append(script, at, std::wstring::npos);
      break;
    }
    expanded.append(script, at, percent - at);
    std::size_t close = script.find(L'%', percent + 1);
    if (close == std::wstring::npos) return false;
    std::wstring name = script.substr(percent + 1, close - percent - 1);
    at = close + 1;
    // Two adjacent percent signs enclose an empty name, so "50%%" becomes "50%".
    if (name.empty()) {
      expanded += L'%';
      continue;
    }
    bool found = false;
    for (auto const& replacement : m_replacements) {
      // The first match wins, so an earlier entry of the table hides a later one of the same name.
      if (SameText(name, replacement.first.c_str())) {
        expanded += replacement.second;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

HRESULT CRegistrar::Run(std::wstring const& script, bool registering) const {
  std::wstring expanded;
  std::vector<Token> tokens;
  // Expansion comes first, so a replacement's text is split like the script's own: a value with
  // spaces stays one word only if its placeholder stands inside quotes.
  if (!Expand(script, expanded) || !Tokenize(expanded, tokens)) return kSyntaxError;
  // The whole script is read before anything is written, so that a syntax error changes nothing.
  struct Root {
    HKEY key;
    std::vector<Node> nodes;
  };
  std::vector<Root> roots;
  Parser parser(tokens);
  while (!parser.AtEnd()) {
    Token const* name = parser.Next();
    Token const* open = parser.Next();
    // An unknown root name gives a null key, which the next line rejects.
    Root root{RootKey(name->text), {}};
    if (!root.key || !open || !open->Is(L"{") || !parser.ParseBody(root.nodes)) return kSyntaxError;
    roots.push_back(std::move(root));
  }
  // Roots are handled in script order, and the first failure ends the run; changes made until then
  // stay.
  for (Root const& root : roots) {
    HRESULT result =
        registering ? Register(root.key, root.nodes) : Unregister(root.key, root.nodes);
    if (FAILED(result)) return result;
  }
  return S_OK;
}

HRESULT CRegistrar::RunResource(HMODULE module, UINT id, WORD language, bool registering) const {
  HRSRC found = FindResourceExW(module, L"REGISTRY", MAKEINTRESOURCEW(id), language);
  if (!found) return HRESULT_FROM_WIN32(GetLastError());
  HGLOBAL loaded = LoadResource(module, found);
  DWORD size = SizeofResource(module, found);
  auto const* text = static_cast<char const*>(loaded ? LockResource(loaded) : nullptr);
  if (!text) return HRESULT_FROM_WIN32(GetLastError());
  std::wstring script;
  // MultiByteToWideChar fails for a length of 0, so an empty resource skips the conversion and
  // runs as an empty script, which succeeds.
  if (size != 0) {
    // The first call only measures. As the size is given explicitly, the length includes no added
    // terminator.
    int length = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(size), nullptr, 0);
    if (length <= 0) return HRESULT_FROM_WIN32(GetLastError());
    script.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(size), &script[0], length);
  }
  // A resource compiler may pad the text with zeros.
  std::size_t end = script.find(L'\0');
  if (end != std::wstring::npos) script.resize(end);
  return Run(script, registering);
}

}  // namespace atl
