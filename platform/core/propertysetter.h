#pragma once

#include <utility>

// The one way a property of ours is set: store the value and emit the property's change signal only when the
// value really changes. Returns true when it changed, so a setter can run its side effects after it:
//
//     void Foo::setTitle(const QString& title)
//     {
//         if (setProperty(this, m_title, title, &Foo::titleChanged))
//             updateSomething();
//     }
namespace varo {

template <typename Object, typename Member, typename Value, typename Signal>
bool setProperty(Object* object, Member& member, Value&& value, Signal changed)
{
    if (member == value)
        return false;
    member = std::forward<Value>(value);
    emit(object->*changed)();
    return true;
}

} // namespace varo
