// d3d11.dll of the stand-in: its one export forwards to the stand-in's
// dxgi.dll (d3d11.def), so both libraries share the same objects.
