#pragma once
// Variant: the value of VB and of automation calls (COM's VARIANT), 16 bytes.
//
// Strings are shared immutable BStrings, objects and arrays are counted references, so copying
// a Variant never copies text or elements. Arrays have value semantics as in VB: a copy shares
// the elements until one side changes them (MutableArray() then copies).
//
// A ByRef Variant points at another Variant (a caller's variable passed by reference). Reading
// through it (Type(), As...()) reads the target; assigning to the ByRef Variant itself replaces
// the reference, so write through Target() to change the caller's variable.
//
// The conversions of VB (CStr, CLng, CDate, ...) are in Conversions.h.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "automation/BString.h"
#include "automation/Dispatch.h"
#include "automation/VarType.h"

namespace telvinor::automation {

class SafeArray;

class Variant {
 public:
  Variant() noexcept : type_(VarType::Empty), holds_(Holds::Value), i8_(0) {}
  // Small values are written as the whole 8-byte payload at once (the value in its low bytes,
  // zeros above), never as a narrow store into a cleared payload: a copy or move reads all 8
  // bytes right after, and a narrow store followed by a wide load stalls the processor.
  Variant(std::int16_t v) noexcept
      : type_(VarType::Integer), holds_(Holds::Value), i8_(static_cast<std::uint16_t>(v)) {}
  Variant(std::int32_t v) noexcept
      : type_(VarType::Long), holds_(Holds::Value), i8_(static_cast<std::uint32_t>(v)) {}
  Variant(float v) noexcept
      : type_(VarType::Single), holds_(Holds::Value), i8_(std::bit_cast<std::uint32_t>(v)) {}
  Variant(double v) noexcept : type_(VarType::Double), holds_(Holds::Value), r8_(v) {}
  Variant(bool v) noexcept : type_(VarType::Boolean), holds_(Holds::Value), i8_(v ? 1 : 0) {}
  Variant(std::uint8_t v) noexcept : type_(VarType::Byte), holds_(Holds::Value), i8_(v) {}
  Variant(BString s) noexcept
      : type_(VarType::String), holds_(CountedIf(s.rep_)), str_(std::exchange(s.rep_, nullptr)) {}
  Variant(std::u16string_view s) : Variant(BString(s)) {}
  Variant(const std::u16string& s) : Variant(BString(s)) {}
  Variant(const char16_t* s) : Variant(BString(s)) {}
  // An object reference; a null pointer is Nothing.
  Variant(Dispatch* object) noexcept
      : type_(VarType::Object), holds_(CountedIf(object)), counted_(object) {
    if (object) object->AddRef();
  }
  template <class T>
  Variant(const Ref<T>& object) noexcept : Variant(static_cast<Dispatch*>(object.get())) {}
  explicit Variant(const Ref<SafeArray>& array) noexcept;
  // Other pointer types would silently become Boolean; refuse them.
  Variant(const void*) = delete;

  [[nodiscard]] static Variant Null() noexcept { Variant v; v.type_ = VarType::Null; return v; }
  [[nodiscard]] static Variant Nothing() noexcept { return Variant(static_cast<Dispatch*>(nullptr)); }
  [[nodiscard]] static Variant Currency(std::int64_t scaledBy10000) noexcept;
  [[nodiscard]] static Variant Date(double days) noexcept;
  [[nodiscard]] static Variant Error(std::int32_t scode) noexcept;
  // The argument a caller leaves out (an optional parameter takes its default).
  [[nodiscard]] static Variant Missing() noexcept { return Error(kParamNotFound); }
  [[nodiscard]] static Variant ByRef(Variant& target) noexcept {
    Variant v;
    v.holds_ = Holds::Reference;
    // A reference to a reference points at the final variable, so writes land in one place.
    v.ref_ = &target.Deref();
    return v;
  }

  Variant(const Variant& o) noexcept : type_(o.type_), holds_(o.holds_), i8_(o.i8_) {
    if (HasCountedPayload()) AddRefPayload();
  }
  Variant(Variant&& o) noexcept : type_(o.type_), holds_(o.holds_), i8_(o.i8_) {
    o.type_ = VarType::Empty;
    o.holds_ = Holds::Value;
    o.i8_ = 0;
  }
  Variant& operator=(const Variant& o) noexcept {
    Variant tmp(o);  // the reference is taken first: `o` may live inside what this one holds
    return *this = std::move(tmp);
  }
  Variant& operator=(Variant&& o) noexcept {
    // Whole fields, no swap: `o` is emptied before this one lets go of what it held (which may
    // be what holds `o`).
    VarType type = o.type_;
    Holds holds = o.holds_;
    std::int64_t bits = o.i8_;
    o.type_ = VarType::Empty;
    o.holds_ = Holds::Value;
    o.i8_ = 0;
    if (HasCountedPayload()) ReleasePayload();
    type_ = type;
    holds_ = holds;
    i8_ = bits;
    return *this;
  }
  ~Variant() {
    if (HasCountedPayload()) ReleasePayload();
  }
  void Swap(Variant& o) noexcept {
    std::swap(type_, o.type_);
    std::swap(holds_, o.holds_);
    std::swap(i8_, o.i8_);
  }

  // The value's type, read through a reference. An array reports Array | element type.
  [[nodiscard]] VarType Type() const noexcept { return Deref().type_; }
  [[nodiscard]] bool IsByRef() const noexcept { return holds_ == Holds::Reference; }
  [[nodiscard]] bool IsEmpty() const noexcept { return Type() == VarType::Empty; }
  [[nodiscard]] bool IsNull() const noexcept { return Type() == VarType::Null; }
  [[nodiscard]] bool IsString() const noexcept { return Type() == VarType::String; }
  [[nodiscard]] bool IsObject() const noexcept { return Type() == VarType::Object; }
  [[nodiscard]] bool IsNothing() const noexcept { return IsObject() && !Deref().counted_; }
  [[nodiscard]] bool IsArray() const noexcept { return IsArrayType(Type()); }
  [[nodiscard]] bool IsMissing() const noexcept {
    return Type() == VarType::Error && Deref().i4_ == kParamNotFound;
  }

  // The referenced variable (for a ByRef variant) or this variant itself.
  [[nodiscard]] const Variant& Deref() const noexcept { return IsByRef() ? *ref_ : *this; }
  [[nodiscard]] Variant& Deref() noexcept { return IsByRef() ? *ref_ : *this; }
  // The caller's variable behind a ByRef variant; this variant when it is not one.
  [[nodiscard]] Variant& Target() noexcept { return Deref(); }

  // Raw accessors: the value must have that exact type (checked in debug builds).
  [[nodiscard]] std::int16_t AsInteger() const noexcept { return Deref().i2_; }
  [[nodiscard]] std::int32_t AsLong() const noexcept { return Deref().i4_; }
  [[nodiscard]] float AsSingle() const noexcept { return Deref().r4_; }
  [[nodiscard]] double AsDouble() const noexcept { return Deref().r8_; }
  [[nodiscard]] std::int64_t AsCurrency() const noexcept { return Deref().i8_; }
  [[nodiscard]] double AsDate() const noexcept { return Deref().r8_; }
  [[nodiscard]] bool AsBoolean() const noexcept { return Deref().b_; }
  [[nodiscard]] std::uint8_t AsByte() const noexcept { return Deref().u1_; }
  [[nodiscard]] std::int32_t AsErrorCode() const noexcept { return Deref().i4_; }
  [[nodiscard]] std::u16string_view AsString() const noexcept {
    const Variant& v = Deref();
    return v.str_ ? std::u16string_view(v.str_->data, v.str_->length) : std::u16string_view();
  }
  [[nodiscard]] BString AsBString() const noexcept;
  // The object, or null for Nothing.
  [[nodiscard]] Dispatch* AsObject() const noexcept { return static_cast<Dispatch*>(Deref().counted_); }
  [[nodiscard]] const SafeArray& AsArray() const noexcept;
  // The array for changing: copied first when another variant shares it.
  [[nodiscard]] SafeArray& MutableArray();
  // Appends text to a String value (read through a reference), in place when the text is not
  // shared; see BString::Append.
  void AppendText(std::u16string_view tail);

  // Same type and same value (text compared exactly, objects by identity, arrays element by
  // element). This is not VB's "=" operator, which converts; it is for tests and tables.
  friend bool operator==(const Variant& a, const Variant& b) noexcept;

  // A short description for logs and test messages: "Long 5", "String \"abc\"".
  [[nodiscard]] std::string DebugString() const;

 private:
  // What the payload is, decided once when the value is made, so that copying, moving and
  // destroying a Variant tests one byte. Numbers, dates, booleans, the empty string, Nothing
  // and references hold nothing counted; the script engine's arithmetic, loop counters and
  // array elements rely on their copies being that cheap.
  enum class Holds : std::uint8_t {
    Value,      // nothing counted
    Counted,    // a String, Object or Array with a non-null pointer: one reference to it
    Reference,  // ByRef: ref_ points at the caller's variable
  };
  [[nodiscard]] static Holds CountedIf(const void* p) noexcept {
    return p ? Holds::Counted : Holds::Value;
  }
  [[nodiscard]] bool HasCountedPayload() const noexcept { return holds_ == Holds::Counted; }
  // Only for Holds::Counted: a non-null string, object or array. Inline, as every copy and
  // release of a text or an object comes here.
  void AddRefPayload() const noexcept {
    if (type_ == VarType::String)
      ++str_->refs;
    else
      counted_->AddRef();
  }
  // Frees a text whose last reference went, as BString does.
  static void FreeText(BString::Rep* rep) noexcept;
  void ReleasePayload() noexcept {
    if (type_ == VarType::String) {
      if (--str_->refs == 0) FreeText(str_);
    } else {
      counted_->Release();
    }
  }

  VarType type_;
  Holds holds_;
  union {
    std::int16_t i2_;
    std::int32_t i4_;
    float r4_;
    double r8_;
    std::int64_t i8_;  // Currency; also the whole payload for copying
    bool b_;
    std::uint8_t u1_;
    BString::Rep* str_;
    RefCounted* counted_;  // Object (a Dispatch) or Array (a SafeArray)
    Variant* ref_;
  };
};

static_assert(sizeof(Variant) == 16);
// The constructors above place a narrow value in the low bytes of the payload.
static_assert(std::endian::native == std::endian::little);

}  // namespace telvinor::automation
