#pragma once
// Starting the product once its update check lets it run.

class QMStandAlone;

// Loads and binds the product library, initialises the product, shows the
// window and starts the product with a new loop delegate. False when the
// library cannot be loaded or bound: told in a box (none for a cloud
// instance), nothing of it is called, and the run ends. Main thread.
bool startProduct(QMStandAlone& application);
