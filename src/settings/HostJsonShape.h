#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "settings/HostJsonOptions.h"

namespace daduz {

// The JSON form of one record type that goes through the serializer context: its members
// in declaration order with their names and value kinds. A record type R joins the context
// by specialising HostJsonShape<R> with
//
//     static const HostJsonRecordEntry<R>& Entry();
//
// defined beside the record (settings/HostJsonRecord.h builds entries from a member list).
// Each entry is made once, on first use, and never changes.
template <class T>
struct HostJsonShape;

template <class T>
class HostJsonRecordEntry {
  public:
    virtual ~HostJsonRecordEntry() = default;

    virtual std::string_view Name() const = 0;
    // Compact JSON, members in declaration order.
    virtual void Write(const T& value, std::string& out) const = 0;
    virtual JsonValue Tree(const T& value) const = 0;
    // A JSON object (a read failure for anything else, null included).
    virtual T Read(const JsonValue& node, const HostJsonOptions& options) const = 0;
    // The record read from {}: every member at its default.
    virtual T Missing() const = 0;
    // "Name { member = value, ... }".
    virtual void Text(const T& value, std::string& out) const = 0;
    // Member by member; lists and maps by identity, numbers by value (NaN equal to NaN).
    virtual bool Same(const T& a, const T& b) const = 0;
    virtual size_t Hash(const T& value) const = 0;
};

}  // namespace daduz
