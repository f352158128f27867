// Base of every application-wide singleton: exactly one instance per
// concrete class for the life of the process, made on first request.
//
// A concrete class derives as `class X : public SharedBaseObject<X>`, keeps
// its constructor private and befriends SharedBaseObject<X>; nothing else can
// then construct, copy or move it. The instance is never destroyed, so other
// singletons may still use it while static objects are torn down at exit.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace orv::app {

template <class T>
class SharedBaseObject {
public:
    // The single instance of T, created on the first call. Creation is
    // thread-safe: racing first calls all get the one object.
    static T& sharedObject() {
        // A constructor that asks for its own class's instance would see a
        // half-built object (or wait on itself forever); stop loudly instead.
        if (constructing()) {
            std::fputs("SharedBaseObject: re-entrant sharedObject() from a constructor\n", stderr);
            std::abort();
        }
        static T* const instance = make();
        return *instance;
    }

    SharedBaseObject(const SharedBaseObject&) = delete;
    SharedBaseObject& operator=(const SharedBaseObject&) = delete;
    SharedBaseObject(SharedBaseObject&&) = delete;
    SharedBaseObject& operator=(SharedBaseObject&&) = delete;

protected:
    SharedBaseObject() = default;
    ~SharedBaseObject() = default;

private:
    // Set on the creating thread while T's constructor runs.
    static bool& constructing() {
        static thread_local bool flag = false;
        return flag;
    }

    // Runs T's constructor once, marking the thread as busy creating it.
    static T* make() {
        struct Mark {
            Mark() { constructing() = true; }
            ~Mark() { constructing() = false; }
        } mark;
        return new T();
    }
};

} // namespace orv::app
