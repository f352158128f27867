#include "c_lock.h"

// Acquires the recursive mutex.
void c_lock::enter() {
    mutex_.lock();
}

// Releases the recursive mutex once.
void c_lock::leave() {
    mutex_.unlock();
}
