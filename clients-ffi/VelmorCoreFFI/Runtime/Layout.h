#pragma once

// The vocabulary of the generated record layouts ("VelmorCoreFFI/Runtime/RecordLayouts.h").

namespace velmor {

/// What the interface description says of a type, in declared order: the `Fields` of a record or of
/// a union's case, the `Cases` of a union, or the `caseCount` of an enum.
template <class T>
struct FfiLayout;

template <auto... Pointers>
struct Members {};

template <class... Cases>
struct Alternatives {};

template <class T>
concept FfiRecord = requires {
    typename FfiLayout<T>::Fields;
};

template <class T>
concept FfiUnion = requires {
    typename FfiLayout<T>::Cases;
};

template <class T>
concept FfiEnum = requires {
    FfiLayout<T>::caseCount;
};

/// Calls `visit` with each field of `record`, in declared order.
template <class Record, class Visit, auto... Pointers>
void forEachField(Record& record, Members<Pointers...>, [[maybe_unused]] Visit visit) {
    (visit(record.*Pointers), ...);
}

} // namespace velmor
