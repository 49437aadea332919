/* Only AAC is listed, encoder and decoder; NULL ends the list. */
static const FFCodec * const codec_list[] = {
    &ff_aac_encoder,
    &ff_aac_decoder,
    NULL };
