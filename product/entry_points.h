#pragma once
// The thirteen process-wide bindings of the product library's entry points,
// and the one wrapper of every call into the product library.
//
// The main thread binds, calls and unbinds them; the only call made
// elsewhere is qmStop, on the stop worker, which reports back only once
// qmStop has returned, so the library is never released under a call. The
// wrapper counts how deep the main thread is in product calls: a product may
// pump messages inside any call, and while it does, the host begins nothing
// that stops it (run_lifecycle holds such work until the outermost call
// returned).
#include <atomic>

#include "debug_log.h"
#include "qm/product_library.h"

// The thirteen entry points, the one list of them: X(name) for each, in the
// order they are bound, which is the order of the boxes for the missing
// ones; name##Fn is its type.
#define QM_PRODUCT_ENTRY_POINTS(X)                                                                      \
    X(qmUpdateSystem) X(qmUpdateSystemGetData) X(qmUpdateSystemRelease) X(qmPreInit) X(qmInit)          \
    X(qmStart) X(qmStop) X(qmResize) X(qmIsFullScreen) X(qmTextInput) X(qmWinEvent) X(qmKeyEvent)      \
    X(qmReset)

struct EntryPointBindings {
#define QM_ENTRY_POINT_BINDING(name) std::atomic<name##Fn> name{nullptr};
    QM_PRODUCT_ENTRY_POINTS(QM_ENTRY_POINT_BINDING)
#undef QM_ENTRY_POINT_BINDING
};

extern EntryPointBindings entryPoints;

// Calls visit(binding, name) for each of the thirteen bindings, in order;
// `binding` is the std::atomic of the entry point's own type.
template <typename Visit>
void forEachEntryPoint(EntryPointBindings& bindings, Visit&& visit) {
#define QM_VISIT_ENTRY_POINT(name) visit(bindings.name, #name);
    QM_PRODUCT_ENTRY_POINTS(QM_VISIT_ENTRY_POINT)
#undef QM_VISIT_ENTRY_POINT
}

// Makes all thirteen bindings unbound.
void unbindEntryPoints();

// The thread that calls `afterOutermost` whenever its outermost product
// call has returned (the main window's thread). Main thread.
void watchProductCalls(void (*afterOutermost)());
// How many product calls of the watched thread are on its stack now.
// Watched thread only.
int productCallDepth();

// A call into the product library (an entry point or the product's loop
// object) for its lifetime: counted on the watched thread.
class ProductCallScope {
public:
    ProductCallScope();
    ~ProductCallScope();
    ProductCallScope(const ProductCallScope&) = delete;
    ProductCallScope& operator=(const ProductCallScope&) = delete;

private:
    bool counted_;
};

// Logs an exception that a call into the product library let through.
void logProductException(const char* text);

// Runs `call` inside a ProductCallScope, containing whatever reaches the
// host's own unwinder (the fallbacks throw their text): the exception is
// logged at Error level and goes no further. Returns false when it threw.
// An exception thrown inside the product library never gets here: the
// library's statically linked run-time does not see these frames and ends
// the process.
template <typename Call>
bool guardedProductCall(Call&& call) {
    ProductCallScope scope;
    try {
        call();
        return true;
    } catch (const char* text) {
        logProductException(text);
    } catch (...) {
        logProductException("unknown exception");
    }
    return false;
}

// Calls through a binding when it is bound. Returns false when it was
// unbound or the call threw.
template <typename Fn, typename... Args>
bool callEntryPoint(std::atomic<Fn>& binding, Args... args) {
    bool called = false;
    guardedProductCall([&] {
        if (Fn function = binding.load()) {
            function(args...);
            called = true;
        }
    });
    return called;
}

// Calls through a binding for its answer; `otherwise` when it is unbound or
// the call threw.
template <typename Result, typename Fn, typename... Args>
Result queryEntryPoint(std::atomic<Fn>& binding, Result otherwise, Args... args) {
    Result answer = otherwise;
    guardedProductCall([&] {
        if (Fn function = binding.load())
            answer = static_cast<Result>(function(args...));
    });
    return answer;
}
