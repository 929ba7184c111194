/*
 * Lets a test class enter itself by name and factory during static initialization, before main
 * walks the list.
 */
#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace TestSupport {

using Factory = std::function<std::unique_ptr<QObject>()>;
// The result serves to initialize the macro's static constant, which is what triggers the call.
bool registerTest(const char *name, Factory factory);

} // namespace TestSupport

// Registers a QtTest class with its folder's test executable.
#define POSTLOOM_TEST(Class)                                                                                           \
    static const bool postloomRegistered_##Class                                                                       \
        = ::TestSupport::registerTest(#Class, [] { return std::unique_ptr<QObject>(new Class); });
