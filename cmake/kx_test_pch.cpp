// The precompiled header of the tests is made with this target (cmake/KxHelpers.cmake); it has
// no code of its own.
