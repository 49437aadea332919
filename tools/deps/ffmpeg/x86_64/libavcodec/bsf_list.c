/* Holds no bitstream filters; the NULL ends the list at once. */
static const FFBitStreamFilter * const bitstream_filters[] = {
    NULL };
