// Values between the client and the library: VARIANT and Variant, one-dimensional arrays, BSTR and text.

#include <brindle/component/win32/Dispatch.h>

#include <brindle/object/Error.h>

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace brindle::com {

// A null BSTR reads as the empty string, and the length comes from SysStringLen rather than a
// terminator, so embedded zero characters are kept.
std::u16string FromBstr(BSTR b) {
  if (!b) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b));
}

BSTR ToBstr(std::u16string_view s) {
  // Lengths above a quarter of UINT's range raise OutOfMemory before the cast below; with a 32-bit
  // UINT the largest accepted length is 1,073,741,823 characters.
  if (s.size() > std::numeric_limits<UINT>::max() / 4) Raise(ErrorNumber::OutOfMemory);
  // The caller owns the returned BSTR, and a failed allocation raises instead of returning null.
  BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()), static_cast<UINT>(s.size()));
  if (!b) Raise(ErrorNumber::OutOfMemory);
  return b;
}

namespace {

// The size of one element of an array of `type`; 0 for a kind the library takes no number from.
size_t NumberSize(VARTYPE type) {
  switch (type) {
    case VT_I1:
    // VT_BOOL counts as 2 because a VARIANT_BOOL is a 16-bit value; CY and DATE are 8-byte kinds.
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    // Strings, objects, decimals and any other kind give 0, which FromArray turns into a type
    // mismatch.
    default: return 0;
  }
}

// A one-dimensional array as the library's arrays: bytes stay bytes, numbers (or variants holding numbers)
// become 32-bit integers with the array's lower bound. The array's own element size must agree with the kind the
// VARIANT claims, so a client's wrong claim cannot make a copy overrun its target.
Variant FromArray(SAFEARRAY* a, VARTYPE element) {
  // A null SAFEARRAY becomes an empty integer array with lower bound 0.
  if (!a) return Variant::Int32Array(0, {});
  if (SafeArrayGetDim(a) != 1) Raise(ErrorNumber::TypeMismatch);
  // For example, an array claimed as VT_I2 must report 2-byte elements, so a VT_I2 claim over
  // 4-byte storage stops here.
  const size_t size = element == VT_VARIANT ? sizeof(VARIANT) : NumberSize(element);
  if (size == 0 || SafeArrayGetElemsize(a) != size) Raise(ErrorNumber::TypeMismatch);
  VARTYPE actual = VT_EMPTY;
  // The recorded vartype is compared only when SafeArrayGetVartype succeeds; an array without one
  // passes on the element size alone.
  if (SUCCEEDED(SafeArrayGetVartype(a, &actual)) && actual != element) Raise(ErrorNumber::TypeMismatch);
  LONG low = 0, high = -1;
  if (FAILED(SafeArrayGetLBound(a, 1, &low)) || FAILED(SafeArrayGetUBound(a, 1, &high)))
    Raise(ErrorNumber::TypeMismatch);
  // The count is taken in 64 bits so that high minus low cannot overflow a LONG; bounds 1..3 give
  // 3, and high below low gives 0.
  const int64_t count = high >= low ? static_cast<int64_t>(high) - low + 1 : 0;
  // Only byte arrays keep their bytes, copied as one block; every other kind becomes Int32Array.
  if (element == VT_UI1) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    void* data = nullptr;
    if (count > 0) {
      // The element size checked above is 1, so count bytes is the whole data block.
      if (FAILED(SafeArrayAccessData(a, &data))) Raise(ErrorNumber::TypeMismatch);
      std::memcpy(bytes.data(), data, bytes.size());
      SafeArrayUnaccessData(a);
    }
    return Variant::ByteArray(std::move(bytes));
  }
  std::vector<int32_t> values;
  values.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    // Indices start at the array's own lower bound, so bounds 1..3 are read at 1, 2 and 3.
    LONG at = static_cast<LONG>(low + i);
    ScopedVariant item;
    if (element == VT_VARIANT) {
      if (FAILED(SafeArrayGetElement(a, &at, &item.v))) Raise(ErrorNumber::TypeMismatch);
    } else {
      // A number element is read into the start of the VARIANT's value union and then tagged with
      // the array's kind, so the switch in FromVariant converts every width the same way.
      if (FAILED(SafeArrayGetElement(a, &at, &V_UI1(&item.v)))) Raise(ErrorNumber::TypeMismatch);
      V_VT(&item.v) = element;
    }
    // Whatever its kind, each element ends as a 32-bit integer through ToInt32.
    values.push_back(FromVariant(item.v).ToInt32());
  }
  // The lower bound is kept so that ToVariant rebuilds an array with the same indices.
  return Variant::Int32Array(low, std::move(values));
}

}  // namespace

Variant FromVariant(const VARIANT& v) {
  VARTYPE vt = V_VT(&v);
  if (vt == (VT_BYREF | VT_VARIANT)) {
    const VARIANT* inner = V_VARIANTREF(&v);
    // A reference to a variant is followed only one level; a reference to another by-reference
    // variant is refused, so a chain of references cannot recurse.
    if (!inner || V_VT(inner) == (VT_BYREF | VT_VARIANT)) Raise(ErrorNumber::TypeMismatch);
    return FromVariant(*inner);
  }
  if (vt & VT_BYREF) {
    if (!V_BYREF(&v)) Raise(ErrorNumber::TypeMismatch);
    ScopedVariant copy;
    // Other by-reference kinds are copied out into a local by VariantCopyInd and then converted as
    // plain values.
    if (FAILED(VariantCopyInd(&copy.v, const_cast<VARIANT*>(&v)))) Raise(ErrorNumber::TypeMismatch);
    return FromVariant(copy.v);
  }
  // The element kind is vt without the array bit, so VT_ARRAY|VT_I2 gives VT_I2.
  if (vt & VT_ARRAY) return FromArray(V_ARRAY(&v), static_cast<VARTYPE>(vt & ~VT_ARRAY));
  switch (vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
    case VT_BOOL: return Variant(V_BOOL(&v) != VARIANT_FALSE);
    case VT_I1: return Variant(static_cast<int32_t>(V_I1(&v)));
    case VT_I2: return Variant(static_cast<int32_t>(V_I2(&v)));
    case VT_I4: return Variant(static_cast<int32_t>(V_I4(&v)));
    case VT_INT: return Variant(static_cast<int32_t>(V_INT(&v)));
    case VT_UI1: return Variant(static_cast<int32_t>(V_UI1(&v)));
    case VT_UI2: return Variant(static_cast<int32_t>(V_UI2(&v)));
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL: {
      ScopedVariant d;
      if (FAILED(VariantChangeType(&d.v, const_cast<VARIANT*>(&v), 0, VT_R8))) Raise(ErrorNumber::TypeMismatch);
      const double x = V_R8(&d.v);
      // Only integer kinds within range come back as Int32. A VT_UI4 holding 5 gives Int32 5, and
      // a VT_UI4 holding 3000000000 gives Double. A VT_R8 holding 2.0 stays Double.
      if (vt != VT_R4 && vt != VT_R8 && vt != VT_CY && vt != VT_DATE && vt != VT_DECIMAL && x >= -2147483648.0 &&
          x <= 2147483647.0)
        return Variant(static_cast<int32_t>(x));
      return Variant(x);
    }
    case VT_BSTR: return Variant(FromBstr(V_BSTR(&v)));
    // Objects map back to library objects through Unwrap, and a null interface pointer gives a
    // null object.
    case VT_DISPATCH: return Variant(Unwrap(V_DISPATCH(&v)));
    case VT_UNKNOWN: return Variant(Unwrap(V_UNKNOWN(&v)));
    default: Raise(ErrorNumber::TypeMismatch);
  }
}

// out is overwritten without being cleared, so callers pass a freshly initialised VARIANT. The
// client then owns any BSTR, interface or array stored in it.
void ToVariant(const Variant& value, VARIANT* out) {
  switch (value.Type()) {
    case VariantType::Empty: V_VT(out) = VT_EMPTY; return;
    case VariantType::Null: V_VT(out) = VT_NULL; return;
    case VariantType::Boolean:
      V_VT(out) = VT_BOOL;
      V_BOOL(out) = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case VariantType::Int32:
      V_VT(out) = VT_I4;
      V_I4(out) = value.ToInt32();
      return;
    case VariantType::Double:
      V_VT(out) = VT_R8;
      V_R8(out) = value.ToDouble();
      return;
    case VariantType::String:
      // The BSTR is made before the tag is set. If ToBstr raises, out does not claim a string it
      // lacks.
      V_BSTR(out) = ToBstr(value.ToString());
      V_VT(out) = VT_BSTR;
      return;
    case VariantType::Object:
      // Wrap returns a reference that out now holds.
      V_DISPATCH(out) = Wrap(value.ToObject());
      V_VT(out) = VT_DISPATCH;
      return;
    case VariantType::Int32Array: {
      const Int32ArrayValue& a = value.AsInt32Array();
      // The bound is {count, lower bound}. Values {7, 8} with lower bound 1 are stored at indices
      // 1 and 2.
      SAFEARRAYBOUND bound{static_cast<ULONG>(a.Values.size()), a.LowerBound};
      SAFEARRAY* sa = SafeArrayCreate(VT_I4, 1, &bound);
      if (!sa) Raise(ErrorNumber::OutOfMemory);
      for (size_t i = 0; i < a.Values.size(); ++i) {
        LONG at = a.LowerBound + static_cast<LONG>(i);
        LONG x = a.Values[i];
        SafeArrayPutElement(sa, &at, &x);
      }
      V_ARRAY(out) = sa;
      V_VT(out) = VT_ARRAY | VT_I4;
      return;
    }
    case VariantType::ByteArray: {
      const std::vector<uint8_t>& bytes = value.AsByteArray();
      // A byte array always starts at index 0, because FromArray keeps no lower bound for bytes.
      SAFEARRAYBOUND bound{static_cast<ULONG>(bytes.size()), 0};
      SAFEARRAY* sa = SafeArrayCreate(VT_UI1, 1, &bound);
      if (!sa) Raise(ErrorNumber::OutOfMemory);
      void* data = nullptr;
      if (SUCCEEDED(SafeArrayAccessData(sa, &data))) {
        // The copy is skipped for an empty vector, whose data pointer may be null.
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(sa);
      }
      V_ARRAY(out) = sa;
      V_VT(out) = VT_ARRAY | VT_UI1;
      return;
    }
  }
  // This is reached only for a VariantType outside the cases above, and such a value becomes
  // VT_EMPTY.
  V_VT(out) = VT_EMPTY;
}

}  // namespace brindle::com
