// Fixed order of static initialisation across the program's units.
//
// Objects of one priority are built in link order, which nothing fixes for
// units of static libraries; lower priorities are built first and destroyed
// last. Data read by other global objects' constructors (the configuration
// record, the foundation's locks) is built before everything else.
#pragma once

// Configuration record and foundation state.
#define VZ_INIT_FOUNDATION __attribute__((init_priority(1000)))
// Casting-engine singletons (settings helper, recording session, registries).
#define VZ_INIT_ENGINE __attribute__((init_priority(2000)))
// UI-library singletons (language table, resources).
#define VZ_INIT_UI __attribute__((init_priority(3000)))
// Shell tables and names.
#define VZ_INIT_SHELL __attribute__((init_priority(4000)))
