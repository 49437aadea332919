/* Holds no parsers; the NULL ends the list at once. */
static const AVCodecParser * const parser_list[] = {
    NULL };
